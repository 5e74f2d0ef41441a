/*
 * Checks the file_operations functions against real files, which each test makes with plain POSIX
 * calls in its own temporary folder. Failures are compared through error_of, which returns the
 * text of the thrown zu_error_t. Most of these texts are the path, then " - ", then strerror of
 * the errno. The cross-device tests need /dev/shm on a different device from the temporary folder
 * and skip themselves otherwise. Rows that need a link owned by another user run only as root. One
 * cross-device test forks, so that a file-size limit set in the child never reaches the test
 * process.
 */
#include "common/file_operations.h"

#include "common/unique_fd.h"
#include "common/zu_error.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace fo = file_operations;
using zu_test::read_file;

namespace {

// Truncates any earlier content. A failed ASSERT here returns only from this helper, so the
// caller's test goes on but is marked failed.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  ASSERT_TRUE(file.good()) << path;
}

class FileOperations : public ::testing::Test {
protected:
  zu_test::temp_dir_t dir_;
  std::string at(const std::string& name) const { return dir_ / name; }
};

// The message of the zu_error_t that `action` throws; fails the test if none.
template <class Action>
std::string error_of(Action action) {
  // Any exception other than zu_error_t passes through. No exception gives an empty string, so an
  // EXPECT_EQ on the result fails a second time and shows the difference.
  try {
    action();
  } catch (const zu::zu_error_t& e) {
    return e.what();
  }
  ADD_FAILURE() << "no zu_error_t";
  return std::string();
}

TEST_F(FileOperations, TellsKindsOfPathsApart) {
  write_file(at("file"), "12345");
  ASSERT_EQ(::mkdir(at("dir").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(at("file").c_str(), at("link-file").c_str()), 0);
  ASSERT_EQ(::symlink(at("dir").c_str(), at("link-dir").c_str()), 0);
  ASSERT_EQ(::symlink(at("missing").c_str(), at("dangling").c_str()), 0);
  // Expected answers for each path: its size in bytes, then whether each of the three existence
  // tests holds.
  const struct {
    const char* name;
    std::int64_t size;
    bool file_or_link, file, directory;
  } cases[] = {
      {"file", 5, true, true, false},
      {"dir", 0, true, false, true},
      // size and file_or_link look at the link itself, the other tests follow it
      {"link-file", 0, true, true, false},
      {"link-dir", 0, true, false, true},
      {"dangling", 0, true, false, false},
      {"missing", 0, false, false, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(fo::filesize(at(row.name)), row.size);
    EXPECT_EQ(fo::file_or_link_exists(at(row.name)), row.file_or_link);
    EXPECT_EQ(fo::file_exists(at(row.name)), row.file);
    EXPECT_EQ(fo::directory_exists(at(row.name)), row.directory);
  }
}

TEST_F(FileOperations, CreatesDirectories) {
  fo::create_dir(at("one"), false);
  fo::create_dir(at("one"), false);  // an existing directory is no error
  EXPECT_TRUE(fo::directory_exists(at("one")));
  fo::create_dir_recursive(at("a/b/c"));
  EXPECT_TRUE(fo::directory_exists(at("a/b/c")));

  // Without its parent the folder is not made: create_dir alone does not create missing levels,
  // and it reports ENOENT with the full path.
  EXPECT_EQ(error_of([&] { fo::create_dir(at("x/y"), false); }), at("x/y") + " - " + std::strerror(ENOENT));
  write_file(at("plain"), "");
  // A file under the name is refused with EEXIST, so only an existing directory is taken as
  // already done.
  EXPECT_EQ(error_of([&] { fo::create_dir(at("plain"), false); }), at("plain") + " - " + std::strerror(EEXIST));
}

TEST_F(FileOperations, RecursiveCreateReportsInsteadOfThrowing) {
  write_file(at("plain"), "");
  ::testing::internal::CaptureStderr();
  // With true as the second argument, a failure is written to stderr instead of thrown. The report
  // starts with "create directory", the path and " - ".
  EXPECT_NO_THROW(fo::create_dir(at("plain/sub"), true));
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("create directory " + at("plain/sub") + " - "), std::string::npos) << report;
  EXPECT_FALSE(fo::directory_exists(at("plain")));
}

TEST_F(FileOperations, ListsDirectoriesFirstThenTheRestSorted) {
  for (const char* d : {"zdir", "adir"}) ASSERT_EQ(::mkdir(at(d).c_str(), 0755), 0);
  for (const char* f : {"b.txt", "A.txt", "c"}) write_file(at(f), "x");
  ASSERT_EQ(::symlink(at("adir").c_str(), at("mlink").c_str()), 0);     // counts as a directory
  ASSERT_EQ(::symlink(at("gone").c_str(), at("dangling").c_str()), 0);  // counts as a file
  ASSERT_EQ(::symlink(at("loop").c_str(), at("loop").c_str()), 0);      // type unreadable: skipped
  // Directories come first, with links to them counted among them, then the rest. Each group is
  // ordered bytewise, so "A.txt" comes before "b.txt". Entries are returned as full paths.
  const std::vector<std::string> expected = {at("adir"),  at("mlink"), at("zdir"),    at("A.txt"),
                                             at("b.txt"), at("c"),     at("dangling")};
  EXPECT_EQ(fo::get_file_list(dir_.path()), expected);
  EXPECT_EQ(fo::get_file_list(dir_.path() + "/"), expected);  // no doubled slash
  // A missing folder is an error that names it, not an empty list.
  EXPECT_EQ(error_of([&] { fo::get_file_list(at("gone")); }), at("gone") + " - " + std::strerror(ENOENT));
}

TEST_F(FileOperations, RemovesTreesAndLinksButNotLinkTargets) {
  fo::create_dir_recursive(at("tree/sub"));
  write_file(at("tree/sub/f"), "x");
  ASSERT_EQ(::mkdir(at("kept").c_str(), 0755), 0);
  write_file(at("kept/f"), "x");
  ASSERT_EQ(::symlink(at("kept").c_str(), at("link").c_str()), 0);

  // Removes the whole tree, not just an empty folder.
  fo::remove(at("tree"));
  // Removing the link deletes only the link, as the later read of kept/f shows.
  fo::remove(at("link"));
  // A name that is not there is no error.
  fo::remove(at("never-there"));
  EXPECT_FALSE(fo::file_or_link_exists(at("tree")));
  EXPECT_FALSE(fo::file_or_link_exists(at("link")));
  EXPECT_EQ(read_file(at("kept/f")), "x");
}

TEST(GetNewFilename, JoinsTheLastName) {
  const struct {
    const char* file;
    const char* directory;
    const char* result;
  } cases[] = {
      {"/home/u/virus.exe", "/q", "/q/virus.exe"},
      {"/home/u/virus.exe", "/q/", "/q/virus.exe"},
      {"virus.exe", "", "virus.exe"},
      {"/home/u/dir/", "/q", "/q/."},
      {"/", "/q", "/q//"},
  };
  // The first three rows join the name after the last slash of file to directory with a single
  // slash, or with none when directory is empty. The last two rows fix what a file ending in a
  // slash yields.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.file);
    EXPECT_EQ(fo::get_new_filename(row.file, row.directory), row.result);
  }
}

TEST_F(FileOperations, CopyKeepsContentAndPermissionBits) {
  write_file(at("src"), "payload");
  ASSERT_EQ(::chmod(at("src").c_str(), 0640), 0);
  // The umask is set to a known value around the copy and restored at once. The result then does
  // not depend on the caller's mask, and later tests see the old mask.
  mode_t old_mask = ::umask(022);
  fo::copy_file(at("src"), at("dst"));
  ::umask(old_mask);
  EXPECT_EQ(read_file(at("dst")), "payload");
  struct stat st;
  ASSERT_EQ(::stat(at("dst").c_str(), &st), 0);
  // 07777 keeps the permission and special bits and drops the file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A move or copy onto an existing name must never destroy what is there.
class OntoExistingTarget : public FileOperations, public ::testing::WithParamInterface<bool> {};

TEST_P(OntoExistingTarget, IsRefusedAndChangesNothing) {
  // true runs move_file and false runs copy_file. Both must report EEXIST naming the source.
  const bool move = GetParam();
  write_file(at("src"), "new");
  write_file(at("dst"), "old");
  std::string message = error_of([&] {
    if (move)
      fo::move_file(at("src"), at("dst"));
    else
      fo::copy_file(at("src"), at("dst"));
  });
  EXPECT_EQ(message, at("src") + " - " + std::strerror(EEXIST));
  EXPECT_EQ(read_file(at("src")), "new");
  EXPECT_EQ(read_file(at("dst")), "old");
}

INSTANTIATE_TEST_SUITE_P(Both, OntoExistingTarget, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Move" : "Copy");
});

TEST_F(FileOperations, MoveWithinOneFileSystem) {
  write_file(at("src"), "data");
  fo::move_file(at("src"), at("dst"));
  EXPECT_FALSE(fo::file_or_link_exists(at("src")));
  EXPECT_EQ(read_file(at("dst")), "data");
  // The source is gone after the first move, so moving it again reports ENOENT with the source
  // path.
  EXPECT_EQ(error_of([&] { fo::move_file(at("src"), at("again")); }), at("src") + " - " + std::strerror(ENOENT));
}

TEST_F(FileOperations, CopyRefusesADirectory) {
  ASSERT_EQ(::mkdir(at("dir").c_str(), 0755), 0);
  EXPECT_EQ(error_of([&] { fo::copy_file(at("dir"), at("dst")); }), at("dir") + " - " + std::strerror(EISDIR));
  EXPECT_FALSE(fo::file_or_link_exists(at("dst")));
}

// Moves between the temporary folder and a second file system (the shared-memory
// tmpfs), which take the copy-and-remove road.
class CrossDeviceMove : public ::testing::Test {
protected:
  void SetUp() override {
    struct stat here, there;
    // local_ is built before SetUp runs, so its path exists here. An equal st_dev means both
    // folders are on one file system, and no cross-device road would be taken.
    if (::stat("/dev/shm", &there) != 0 || ::stat(local_.path().c_str(), &here) != 0 || here.st_dev == there.st_dev) {
      GTEST_SKIP() << "no second file system at /dev/shm";
    }
    char name[] = "/dev/shm/zu_test_XXXXXX";
    // mkdtemp replaces XXXXXX with a unique suffix, so parallel runs get separate folders.
    ASSERT_NE(::mkdtemp(name), nullptr);
    remote_ = name;
  }
  void TearDown() override {
    // remote_ stays empty when SetUp skipped, or failed before mkdtemp succeeded, so nothing is
    // removed then.
    if (!remote_.empty()) fo::remove(remote_);
  }
  std::string remote(const std::string& name) const { return remote_ + "/" + name; }
  zu_test::temp_dir_t local_;
  std::string remote_;
};

TEST_F(CrossDeviceMove, CopiesThenRemovesTheSource) {
  const std::string data(300 * 1024, 'd');
  write_file(local_ / "src", data);
  fo::move_file(local_ / "src", remote("dst"));
  EXPECT_FALSE(fo::file_or_link_exists(local_ / "src"));
  EXPECT_EQ(read_file(remote("dst")), data);
}

TEST_F(CrossDeviceMove, OntoExistingTargetChangesNothing) {
  write_file(local_ / "src", "new");
  // The target on the other file system already exists, so the move is refused with EEXIST and
  // neither file changes.
  write_file(remote("dst"), "old");
  EXPECT_EQ(error_of([&] { fo::move_file(local_ / "src", remote("dst")); }),
            (local_ / "src") + " - " + std::strerror(EEXIST));
  EXPECT_EQ(read_file(local_ / "src"), "new");
  EXPECT_EQ(read_file(remote("dst")), "old");
}

TEST_F(CrossDeviceMove, FailedCopyRemovesPartialTargetAndKeepsSource) {
  const std::string data(256 * 1024, 's');
  write_file(local_ / "src", data);
  // A file-size limit makes the copy fail part-way; set in a child so it does not
  // stay with the test process.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // In the child, SIGXFSZ is ignored, so a write past the limit fails with EFBIG instead of
  // killing the process. The 64 KiB limit lies well below the 256 KiB source.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code is 0 when the move failed with EFBIG naming the source, 1 when it did not
    // fail, and 2 for any other text. _exit then leaves without the child running the fixture's
    // teardown, so only the parent cleans up.
    int code = 0;
    try {
      fo::move_file(local_ / "src", remote("dst"));
      code = 1;
    } catch (const zu::zu_error_t& e) {
      code = std::string(e.what()) == (local_ / "src") + " - " + std::strerror(EFBIG) ? 0 : 2;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal, for instance by SIGXFSZ, fails here instead of reporting an exit
  // code.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: wrong error text";
  // The failed move leaves no partial target and the source whole.
  EXPECT_FALSE(fo::file_or_link_exists(remote("dst")));
  EXPECT_EQ(read_file(local_ / "src"), data);
}

// The walk to a folder takes links of root and of this user as the kernel would, and
// refuses every other kind of trouble with the path in its message.
TEST_F(FileOperations, OpensAFolderThroughTrustedLinksOnly) {
  ASSERT_EQ(::mkdir(at("real").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(at("real/sub").c_str(), 0700), 0);
  write_file(at("real/marker"), "here");
  write_file(at("plain"), "");
  ASSERT_EQ(::symlink(at("real").c_str(), at("absolute").c_str()), 0);
  // A relative target is resolved from the folder that holds the link, so this leads through
  // real/sub back to real.
  ASSERT_EQ(::symlink("real/sub/..", at("relative").c_str()), 0);
  ASSERT_EQ(::symlink("relative", at("chain").c_str()), 0);
  // A link to itself: following it ends with ELOOP.
  ASSERT_EQ(::symlink("loop", at("loop").c_str()), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::symlink(at("real").c_str(), at("strangers").c_str()), 0);
    // Gives the link to an owner other than this user. lchown changes the link, not its target.
    ASSERT_EQ(::lchown(at("strangers").c_str(), 54321, 54321), 0);
  }
  const struct {
    const char* name;
    const char* path;   // below the sandbox
    const char* error;  // part of the message; none: opens "real"
  } rows[] = {
      {"plain folder", "real", nullptr},
      {"own absolute link", "absolute", nullptr},
      {"own relative link with ..", "relative", nullptr},
      {"link to a link", "chain/sub/..", nullptr},
      {"another user's link", "strangers", "a link that belongs to another user is in the way: "},
      {"link behind another user's link", "strangers/sub", "a link that belongs to another user is in the way: "},
      {"missing folder", "gone/sub", std::strerror(ENOENT)},
      {"file in the way", "plain/sub", std::strerror(ENOTDIR)},
      {"loop of links", "loop", std::strerror(ELOOP)},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // 9 is the length of "strangers": rows whose path starts with it need the root-only link.
    if (std::strncmp(row.path, "strangers", 9) == 0 && !root) {
      std::cout << "[  SKIPPED ] " << row.name << ": only root can make a link of another user" << std::endl;
      continue;
    }
    if (row.error == nullptr) {
      // Finding marker through the returned descriptor proves the walk ended in real.
      zu::unique_fd folder(fo::open_folder(at(row.path)));
      struct stat marker;
      EXPECT_EQ(::fstatat(folder.get(), "marker", &marker, 0), 0);
    } else {
      // The descriptor is closed only if open_folder returned instead of throwing.
      const std::string message = error_of([&] { ::close(fo::open_folder(at(row.path))); });
      EXPECT_NE(message.find(row.error), std::string::npos) << message;
      // Every refusal names a path inside the sandbox.
      EXPECT_NE(message.find(dir_.path()), std::string::npos) << message;
    }
  }
  // A relative path is refused with EINVAL and named as given.
  EXPECT_EQ(error_of([] { fo::open_folder("relative/path"); }),
            "relative/path - " + std::string(std::strerror(EINVAL)));
}

// A refusal names the link or folder where the walk met it, also after a link that
// led elsewhere, never a path made of the names walked through.
TEST_F(FileOperations, RefusalNamesWhereTheWalkMetTheTrouble) {
  ASSERT_EQ(::mkdir(at("real").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(at("real/sub").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(at("real").c_str(), at("absolute").c_str()), 0);
  ASSERT_EQ(::symlink("real/sub/..", at("relative").c_str()), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    // The stranger's link sits inside real, so it is reached only after following the absolute
    // link.
    ASSERT_EQ(::symlink(at("real/sub").c_str(), at("real/strangers").c_str()), 0);
    ASSERT_EQ(::lchown(at("real/strangers").c_str(), 54321, 54321), 0);
  }
  const struct {
    const char* name;
    const char* path;   // below the sandbox
    const char* named;  // what the message names, below the sandbox
    const char* error;  // part of the message
  } rows[] = {
      {"missing folder behind an absolute link", "absolute/gone", "real/gone", std::strerror(ENOENT)},
      {"missing folder behind a relative link with ..", "relative/gone", "real/gone", std::strerror(ENOENT)},
      {"another user's link behind an absolute link", "absolute/strangers", "real/strangers",
       "a link that belongs to another user is in the way: "},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // strstr is used here because the strangers part may come after other names in the path.
    if (std::strstr(row.path, "strangers") != nullptr && !root) {
      std::cout << "[  SKIPPED ] " << row.name << ": only root can make a link of another user" << std::endl;
      continue;
    }
    const std::string message = error_of([&] { ::close(fo::open_folder(at(row.path))); });
    EXPECT_NE(message.find(row.error), std::string::npos) << message;
    const std::string named = at(row.named);
    // For absolute/gone the message must name real/gone, the folder the link led to.
    const std::string::size_type where = message.find(named);
    ASSERT_NE(where, std::string::npos) << message;
    // the name ends there: nothing walked through is added after it
    EXPECT_TRUE(where + named.size() == message.size() || message.compare(where + named.size(), 3, " - ") == 0)
        << message;
    // No name built from the link that was walked through may appear.
    EXPECT_EQ(message.find(at("absolute/")), std::string::npos) << message;
    EXPECT_EQ(message.find(at("relative/")), std::string::npos) << message;
  }
}

// The private temporary file gets its final owner and mode only once its content is
// whole, and its name is known to the caller before it exists.
TEST_F(FileOperations, CopyIntoPlaceFinishesAWholeFileAndNamesItFirst) {
  const std::string data(200 * 1024, 'c');
  write_file(at("src"), data);
  zu::unique_fd from(::open(at("src").c_str(), O_RDONLY));
  // O_PATH opens the folder only as a place to resolve names in, and that is all copy_into_place
  // is given.
  zu::unique_fd folder(::open(dir_.path().c_str(), O_PATH | O_DIRECTORY));
  std::vector<std::string> noted;
  bool finished = false;
  // The finish callback gets the temporary file's descriptor once all content is written, and
  // checks that the file is still private and not yet at dst. The note callback gets the temporary
  // name before that file exists.
  fo::copy_into_place(
      from.get(), folder.get(), "dst", false,
      [&](int to) {
        struct stat st;
        ASSERT_EQ(::fstat(to, &st), 0);
        EXPECT_EQ(st.st_size, static_cast<off_t>(data.size())) << "finished before the content was whole";
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_FALSE(fo::file_or_link_exists(at("dst")));
        finished = true;
      },
      [&](const std::string& name) {
        EXPECT_FALSE(fo::file_or_link_exists(at(name))) << "noted after it was made";
        noted.push_back(name);
      });
  EXPECT_TRUE(finished);
  ASSERT_EQ(noted.size(), 1u);
  // compare returning 0 means the name starts with ".dst.", a hidden name beside the target.
  EXPECT_EQ(noted[0].compare(0, 5, ".dst."), 0) << noted[0];
  // The temporary name is gone after success, and its content is now at dst.
  EXPECT_FALSE(fo::file_or_link_exists(at(noted[0])));
  EXPECT_EQ(read_file(at("dst")), data);

  // a refused target leaves neither it changed nor the temporary file
  write_file(at("taken"), "old");
  noted.clear();
  EXPECT_EQ(error_of([&] {
              // An empty finish callback is passed here. The refusal names the target relative to
              // the folder, not as a full path.
              fo::copy_into_place(from.get(), folder.get(), "taken", false, std::function<void(int)>(),
                                  [&](const std::string& name) { noted.push_back(name); });
            }),
            "taken - " + std::string(std::strerror(EEXIST)));
  EXPECT_EQ(read_file(at("taken")), "old");
  // noted.at(0) throws, and so fails the test, if no temporary name was noted.
  EXPECT_FALSE(fo::file_or_link_exists(at(noted.at(0))));
}

}  // namespace
