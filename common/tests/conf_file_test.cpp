#include "common/conf_file.h"

#include "common/conf_fields.h"
#include "common/tests/conf_test_util.h"
#include "common/tests/file_size_limit.h"
#include "common/zu_error.h"
#include "common/zu_log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using zu_test::data_file;
using zu_test::filled;
using zu_test::mode_of;
using zu_test::read_file;
using zu_test::write_file;

typedef std::vector<std::string> items_t;

class ConfFile : public ::testing::Test {
protected:
  zu_test::home_t home_;

  std::string parsed_and_written(const std::string& text) {
    const std::string path = home_ / "in.conf";
    write_file(path, text);
    zu::conf_file_t file(path);
    std::ostringstream out;
    file.save_to_stream(out, path);
    return out.str();
  }
};

TEST_F(ConfFile, WritesBackInItsOwnFormByteForByte) {
  const std::string path = home_ / "in.conf";
  write_file(path, data_file("roundtrip.conf"));
  zu::conf_file_t file(path);
  file.save(home_ / "out.conf", true);
  EXPECT_EQ(read_file(home_ / "out.conf"), filled(data_file("roundtrip_written.conf"), "HOME", home_.path()));
  // the file that was read is left alone
  EXPECT_EQ(read_file(path), data_file("roundtrip.conf"));
}

TEST_F(ConfFile, ReadsLinesAsTheFormatSays) {
  const struct {
    const char* name;
    std::string text;
    std::string written;
  } cases[] = {
      {"Empty", "", ""},
      {"CommentsOnly", "# a\n; b\n", ""},
      // a header with blanks, without them, or without its bracket names one section
      {"HeaderForms", "[ S ]\na=1\n[S]\nb=2\n[S\nc=3\n", "[S]\na = 1\nb = 2\nc = 3\n"},
      // written as "#x = #x" it would read back as a comment: the line stays as read
      {"HashAfterBlankIsAKey", " #x\n", " #x\n"},
      {"WordBeforeAnyHeader", "word\n", "word = word\n"},
      {"TwoEqualSigns", "k = a = b\n", "k = \"a = b\"\n"},
      {"WindowsLineEnds", "a = 1\r\n\r\n[S]\r\nb = 2\r\n", " = \na = 1\n[S]\nb = 2\n"},
      {"LastLineWithoutNewline", "a = 1", "a = 1\n"},
      {"DuplicateKeyKeepsLast", "a = 1\na = 2\n", "a = 2\n"},
      {"SectionsSorted", "[Updater]\nu=1\n[Daemon]\nd=1\nfree=1\n", "[Daemon]\nd = 1\nfree = 1\n[Updater]\nu = 1\n"},
      // a section name with a slash gives the same storage key, split at its slash
      {"SlashInSection", "[A/B]\nk=v\n", "[A]\nB/k = v\n"},
      // cut at its slash, this section would end in a blank that its header loses
      {"BlankBeforeSlashInSection", "[S /x]\nk=v\n", "[S /x]\nk=v\n"},
      // a key that begins like a byte-order mark gets a mark before it, which the reader takes
      {"KeyBeginningLikeAByteOrderMark", "# c\n \xEF\xBB\xBFk=v\n", "\xEF\xBB\xBF\xEF\xBB\xBFk = v\n"},
      {"ExtraTextAfterBracket", "[S] tail\nk=v\n", "[S]\nk = v\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed_and_written(c.text), c.written);
  }
}

// A pattern is expanded when read. Its own file keeps the text while the value is what
// the text gave, so the file goes on following the user; a copy written elsewhere and a
// value set anew hold the expanded path.
TEST_F(ConfFile, ExpandsPatternsWhenReadingAndKeepsThemInTheirOwnFile) {
  const std::string path = home_ / "in.conf";
  const std::string text = "[S]\np=$HOME/.ravlo\nq = $USER,x\n";
  write_file(path, text);
  zu::conf_file_t file(path);
  EXPECT_EQ(file.get_value("S", "p", std::string()).get_string(), home_.path() + "/.ravlo");
  file.set_value("S", "q", file.get_value("S", "q", std::string()).get_vector());
  file.save(path, true);
  EXPECT_EQ(read_file(path), text);
  file.save(home_ / "copy.conf", true);
  EXPECT_EQ(read_file(home_ / "copy.conf"),
            "[S]\np = " + home_.path() + "/.ravlo\nq = " +
                conf_opt_value_t::get_string_from_vector(file.get_value("S", "q", std::string()).get_vector()) + "\n");
  file.set_value("S", "p", home_.path() + "/other");
  file.save(path, true);
  EXPECT_EQ(read_file(path), "[S]\np = " + home_.path() + "/other\nq = $USER,x\n");
}

TEST_F(ConfFile, GivesDefaultsForMissingKeys) {
  const std::string path = home_ / "in.conf";
  write_file(path, "a = 1\n");
  zu::conf_file_t file(path);
  EXPECT_EQ(file.get_value("", "missing", true).get_vector(), items_t{"Yes"});
  EXPECT_EQ(file.get_value("", "a", 7).get_int(), 1);
  EXPECT_EQ(file.get_value("S", "a", std::string("d")).get_string(), "d");
}

TEST_F(ConfFile, UpdateMergesTheFileOverWhatIsStored) {
  const std::string path = home_ / "in.conf";
  write_file(path, "a = 1\nb = 2\n");
  zu::conf_file_t file(path);
  file.set_value("", "c", 3);
  write_file(path, "a = 10\n");
  file.update();
  // a key the file lost keeps its old value; keys set in memory stay
  EXPECT_EQ(file.get_value("", "a", 0).get_int(), 10);
  EXPECT_EQ(file.get_value("", "b", 0).get_int(), 2);
  EXPECT_EQ(file.get_value("", "c", 0).get_int(), 3);
}

TEST_F(ConfFile, ReportsFilesThatCannotBeOpened) {
  const std::string missing = home_ / "missing.conf";
  try {
    zu::conf_file_t file(missing);
    FAIL() << "no exception";
  } catch (const zu::zu_error_t& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to open file:" + missing + " - No such file or directory");
  }
  try {
    zu::conf_file_t folder(home_.path());
    FAIL() << "no exception";
  } catch (const zu::zu_error_t& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to open file:" + home_.path() + " - Is a directory");
  }
  write_file(home_ / "in.conf", "a = 1\n");
  zu::conf_file_t file(home_ / "in.conf");
  // a path under a plain file cannot be written
  try {
    file.save(home_ / "in.conf/x.conf", true);
    FAIL() << "no exception";
  } catch (const zu::zu_error_t& e) {
    EXPECT_EQ(std::string(e.what()).find("Failed to open config file for saving:" + home_ / "in.conf/x.conf" + " - "),
              0u);
  }
}

TEST_F(ConfFile, WritesPrivateFilesInPrivateFolders) {
  write_file(home_ / "in.conf", "a = 1\n");
  zu::conf_file_t file(home_ / "in.conf");
  const std::string folder = home_ / ".ravlo";
  file.save(folder + "/new.conf", true);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder + "/new.conf"), 0600u);
  // an existing file with wider rights is narrowed
  write_file(home_ / "wide.conf", "old\n");
  ASSERT_EQ(::chmod((home_ / "wide.conf").c_str(), 0644), 0);
  file.save(home_ / "wide.conf", true);
  EXPECT_EQ(mode_of(home_ / "wide.conf"), 0600u);
  EXPECT_EQ(read_file(home_ / "wide.conf"), "a = 1\n");
}

TEST_F(ConfFile, AFullDiskKeepsTheLastGoodFile) {
  const std::string path = home_ / "in.conf";
  write_file(path, "a = 1\n");
  zu::conf_file_t file(path);
  file.set_value("", "big", std::string(100000, 'x'));
  {
    zu_test::file_size_limit_t full_disk(4096);
    try {
      file.save(path, true);
      FAIL() << "no exception";
    } catch (const zu::zu_error_t& e) {
      EXPECT_EQ(std::string(e.what()), "Error while saving config " + path + " - File too large");
    }
  }
  EXPECT_EQ(read_file(path), "a = 1\n");
  EXPECT_EQ(::system(("test $(ls -A '" + home_.path() + "' | wc -l) -eq 1").c_str()), 0) << "temporary file left";
}

TEST_F(ConfFile, RefusesValuesThatWouldAddALine) {
  const std::string path = home_ / "in.conf";
  write_file(path, "a = 1\n");
  zu::conf_file_t file(path);
  // a carriage return and NUL have no escape in the value syntax; a key has none at all
  for (const std::string& bad : {std::string("x\rInjected = 1"), std::string("x\0y", 3)}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(file.set_value("", "a", bad), zu::zu_error_t);
    EXPECT_THROW(file.set_value("", bad, 1), zu::zu_error_t);
  }
  EXPECT_THROW(file.set_value("", "x\nInjected = 1", 1), zu::zu_error_t);
  // nor can a key that would read back as another key, a comment or a header
  for (const char* bad_key : {"/a = b", "/#x", "/ ;x", "/[Daemon]", "S]x/k"}) {
    SCOPED_TRACE(bad_key);
    EXPECT_THROW(file.do_set_value(bad_key, conf_opt_value_t(1)), zu::zu_error_t);
  }
  EXPECT_EQ(file.get_value("", "a", 0).get_int(), 1) << "a refused value changes nothing";
  file.save(path, true);
  EXPECT_EQ(read_file(path), "a = 1\n");

  // a line feed the panel stores is written as its escape: one key, one line
  write_file(path, "a = 1\n");
  zu::conf_file_t fed(path);
  fed.set_value("", "b", std::string("x\nInjected = 1"));
  fed.save(path, true);
  EXPECT_EQ(read_file(path), "a = 1\nb = \"x\\nInjected = 1\"\n");
  EXPECT_EQ(zu::conf_file_t(path).get_storage().size(), 2u);

  // a value read through the list syntax's escape holds a real line feed: it is
  // written back escaped and stays one value
  write_file(path, "a = x\\nInjected = 1\n");
  zu::conf_file_t escaped(path);
  escaped.save(path, true);
  EXPECT_EQ(read_file(path), "a = \"x\\nInjected = 1\"\n");
  zu::conf_file_t again(path);
  EXPECT_EQ(again.get_storage().size(), 1u);
  EXPECT_EQ(again.get_value("", "a", std::string()).get_vector(), items_t{"x\nInjected = 1"});
}

TEST_F(ConfFile, NeverLogsAPassword) {
  const std::string path = home_ / "in.conf";
  write_file(path, "ProxyPass = s3cret\n[Updater]\nProxyPassword=s3cret\nProxyPassword\n");
  zu::logger_t& logger = zu::logger_t::default_logger_instance();
  const zu::level_t old = logger.threshold;
  logger.threshold = zu::level_trace;
  testing::internal::CaptureStderr();
  {
    zu::conf_file_t file(path);
    file.set_value("", "ProxyPass", std::string("s3cret"));
    file.save(path, true);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  logger.threshold = old;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  EXPECT_NE(log.find("ProxyPass = ********"), std::string::npos) << log;
  // the files keep it for the suite's updater
  EXPECT_NE(read_file(path).find("ProxyPass = s3cret"), std::string::npos);
}

}  // namespace

namespace {

class ConfFileKeeps : public ConfFile {
protected:
  // Loads the file at path and saves it back in place; gives what the log said.
  std::string saved_in_place(const std::string& path) {
    testing::internal::CaptureStderr();
    {
      zu::conf_file_t file(path);
      file.save(path, true);
    }
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(ConfFileKeeps, CarriageReturnAndNulReadFromTheFile) {
  const std::string path = home_ / "in.conf";
  const std::string text = std::string("a = x\ry\nb = p") + '\0' + "q,r\n[S]\nc = \"m\rn o\"\n";
  write_file(path, text);
  saved_in_place(path);
  EXPECT_EQ(read_file(path), text) << "kept as read";
  zu::conf_file_t again(path);
  EXPECT_EQ(again.get_value("", "a", 0).get_vector(), items_t{"x\ry"});
  EXPECT_EQ(again.get_value("", "b", 0).get_vector(), (items_t{std::string("p\0q", 3), "r"}));
  EXPECT_EQ(again.get_value("S", "c", 0).get_vector(), items_t{"m\rn o"});
  // the panel itself may still not store such a value
  EXPECT_THROW(again.set_value("", "a", std::string("x\rz")), zu::zu_error_t);
  // but may write back the one it read
  again.set_value("", "a", std::vector<std::string>{"x\ry"});
  again.save(path, true);
  EXPECT_EQ(read_file(path), text);
}

TEST_F(ConfFileKeeps, KeyThatWouldReadBackAsACommentOrHeaderWithAWarning) {
  const std::string path = home_ / "in.conf";
  const std::string text = "[A]\n #x = 1\n[S]\n [y = 2\nz = 3\n";
  write_file(path, text);
  const std::string log = saved_in_place(path);
  EXPECT_NE(log.find(path + ": the key 'A/#x' cannot be written in the usual form"), std::string::npos) << log;
  EXPECT_NE(log.find(path + ": the key 'S/[y' cannot be written in the usual form"), std::string::npos) << log;
  zu::conf_file_t again(path);
  EXPECT_EQ(again.get_value("A", "#x", 0).get_int(), 1);
  EXPECT_EQ(again.get_value("S", "[y", 0).get_int(), 2);
  EXPECT_EQ(again.get_value("S", "z", 0).get_int(), 3);
  EXPECT_EQ(again.get_storage().size(), 3u);
}

TEST_F(ConfFileKeeps, ValueTextTheReaderCannotTakeUntilTheKeyIsSet) {
  const std::string path = home_ / "in.conf";
  const std::string text = "[Monitor]\nExclude = \\.bak$\nPath = /home/u/My\\ Files\nn = 1\n";
  write_file(path, text);
  const std::string log = saved_in_place(path);
  EXPECT_EQ(read_file(path), text);
  EXPECT_NE(log.find(path + ": the value of 'Monitor/Exclude' cannot be read and is kept"), std::string::npos) << log;
  zu::conf_file_t again(path);
  EXPECT_EQ(again.get_value("Monitor", "Exclude", std::string("d")).get_vector(), items_t{""});
  // a model writing back the empty value it read leaves the text alone
  zu::conf_fields::state_t fields;
  zu::conf_fields::write(again, "Monitor", "Path", std::string(), fields);
  again.save(path, true);
  EXPECT_EQ(read_file(path), text);
  // a value the panel sets takes the key's line
  again.set_value("Monitor", "Path", std::string("/home/u/My Files"));
  again.save(path, true);
  EXPECT_EQ(read_file(path), "[Monitor]\nExclude = \\.bak$\nPath = \"/home/u/My Files\"\nn = 1\n");
}

TEST_F(ConfFileKeeps, ByteOrderMarkOutsideTheFirstHeader) {
  const std::string path = home_ / "ravlo32.ini";
  write_file(path, "\xEF\xBB\xBF[Daemon]\nLicenseKey = K-1\n[Scanner]\nOutputMode = Terminal\n");
  zu::conf_file_t file(path);
  EXPECT_EQ(file.get_value("Daemon", "LicenseKey", std::string()).get_string(), "K-1");
  EXPECT_EQ(file.get_storage().count("/[Daemon]"), 0u);
  saved_in_place(path);
  EXPECT_EQ(read_file(path), "\xEF\xBB\xBF[Daemon]\nLicenseKey = K-1\n[Scanner]\nOutputMode = Terminal\n");
}

TEST_F(ConfFileKeeps, SymbolicLinkAndItsTarget) {
  ASSERT_EQ(::mkdir((home_ / "elsewhere").c_str(), 0700), 0);
  const std::string target = home_ / "elsewhere/real.conf";
  write_file(target, "a=1\n");
  ASSERT_EQ(::symlink("elsewhere/real.conf", (home_ / "in.conf").c_str()), 0);
  zu::conf_file_t file(home_ / "in.conf");
  file.set_value("", "a", 2);
  file.save(home_ / "in.conf", true);
  struct stat st;
  ASSERT_EQ(::lstat((home_ / "in.conf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
  EXPECT_EQ(read_file(target), "a = 2\n");
  EXPECT_EQ(mode_of(target), 0600u);
  // a link to a file not made yet gets it made
  ASSERT_EQ(::symlink((home_ / "elsewhere/new.conf").c_str(), (home_ / "new.conf").c_str()), 0);
  file.save(home_ / "new.conf", true);
  EXPECT_EQ(read_file(home_ / "elsewhere/new.conf"), "a = 2\n");
  ASSERT_EQ(::lstat((home_ / "new.conf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(ConfFileKeeps, NoTemporaryFilesOfInterruptedSaves) {
  const std::string path = home_ / "in.conf";
  write_file(path, "a = 1\n");
  // what a save killed half-way leaves, beside look-alikes that are not ours to remove
  write_file(home_ / ".in.conf.zu-saving-Ab3dE9", "a = ");
  write_file(home_ / ".in.conf.zu-saving-zzzzzz", "a = 1\nb");
  write_file(home_ / ".in.conf.zu-saving-toolong1", "keep");
  write_file(home_ / ".other.conf.zu-saving-Ab3dE9", "keep");
  write_file(home_ / ".in.conf.Ab3dE9", "keep");
  ASSERT_EQ(::mkdir((home_ / ".in.conf.zu-saving-folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("in.conf", (home_ / ".in.conf.zu-saving-linkxx").c_str()), 0);
  saved_in_place(path);
  EXPECT_EQ(read_file(path), "a = 1\n");
  EXPECT_EQ(::access((home_ / ".in.conf.zu-saving-Ab3dE9").c_str(), F_OK), -1);
  EXPECT_EQ(::access((home_ / ".in.conf.zu-saving-zzzzzz").c_str(), F_OK), -1);
  EXPECT_EQ(read_file(home_ / ".in.conf.zu-saving-toolong1"), "keep");
  EXPECT_EQ(read_file(home_ / ".other.conf.zu-saving-Ab3dE9"), "keep");
  EXPECT_EQ(read_file(home_ / ".in.conf.Ab3dE9"), "keep");
  EXPECT_EQ(::access((home_ / ".in.conf.zu-saving-folder").c_str(), F_OK), 0);
  struct stat st;
  EXPECT_EQ(::lstat((home_ / ".in.conf.zu-saving-linkxx").c_str(), &st), 0);
}

}  // namespace
