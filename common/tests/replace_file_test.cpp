// Saves of settings and state files: what an interrupted save leaves goes with the next
// save that works, a user's own files beside them never do, and a save killed at any
// moment leaves the last good file or the new one, whole.
#include "common/replace_file.h"

#include "common/conf_file.h"
#include "common/file_operations.h"
#include "common/storable_map.h"
#include "common/tests/children.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/restored.h"

namespace {

using zu_test::read_file;
using zu_test::temp_dir_t;

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

int runs() { return zu_test::kill_runs(30); }

// The names in a folder other than those given.
std::vector<std::string> others_in(const std::string& folder, const std::vector<std::string>& known) {
  std::vector<std::string> found;
  for (auto const& path : file_operations::get_file_list(folder)) {
    const std::string name = path.substr(folder.size() + 1);
    if (std::find(known.begin(), known.end(), name) == known.end()) found.push_back(name);
  }
  return found;
}

// Runs `operation` in a child and gives its wait status.
int in_child(const std::function<void()>& operation) {
  const pid_t pid = zu_test::fork_operation(operation);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Runs `operation` in a child and, with a delay, kills it once the delay has passed
// since the child began it (the fork's own cost left out). Gives the wait status and,
// in `took`, how long an operation that finished ran (its process's exit left out).
int killed_after(const std::function<void()>& operation, const std::chrono::microseconds* delay,
                 std::chrono::microseconds* took = nullptr) {
  int channel[2];
  if (::pipe(channel) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    if (::write(channel[1], "s", 1) != 1) ::_exit(2);
    try {
      operation();
    } catch (...) {
      ::_exit(1);
    }
    // ended: the process's own exit is no part of the operation
    if (::write(channel[1], "e", 1) != 1) ::_exit(2);
    ::_exit(0);
  }
  ::close(channel[1]);
  char mark = 0;
  const bool began = ::read(channel[0], &mark, 1) == 1;
  const auto start = std::chrono::steady_clock::now();
  if (began && delay != nullptr) {
    std::this_thread::sleep_for(*delay);
    ::kill(pid, SIGKILL);
  }
  if (began && took != nullptr && ::read(channel[0], &mark, 1) == 1)
    *took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(channel[0]);
  return status;
}

std::chrono::microseconds duration_of(const std::function<void()>& operation) {
  std::chrono::microseconds took(0);
  const int status = killed_after(operation, nullptr, &took);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save itself fails";
  return took;
}

// A state object whose saving can kill the process half-way, as a crash or a logout would.
struct state_t {
  std::vector<std::string> rows;
  bool die_while_saving = false;
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& rows;
    if (die_while_saving && Archive::is_saving::value) {
      ::raise(SIGKILL);
    }
    archive& rows;
  }
};

// The three kinds of save, each of a file named `name` in `folder`.
struct saver_t {
  const char* kind;
  std::function<void(const std::string& path, const std::string& value)> save;
};

const saver_t savers[] = {
    {"settings file",
     [](const std::string& path, const std::string& value) {
       if (!file_operations::file_exists(path)) write_file(path, "");
       zu::conf_file_t file(path);
       file.set_value("Section", "Key", value);
       file.save(path, true);
     }},
    {"conditions",
     [](const std::string& path, const std::string& value) {
       zu::storable_map_t map(path, {{"Key", "default"}});
       map.data()["Key"] = value;
       map.store();
     }},
    {"state file",
     [](const std::string& path, const std::string& value) {
       state_t state;
       restored_t<state_t> bound(&state, path, false);
       try {
         bound.load();
       } catch (const std::exception&) {}
       state.rows = {value};
       bound.save();
     }},
};

// An interrupted save of ours: the temporary file made and partly written, then a kill.
void interrupted_save(const std::string& path) {
  in_child([&path] {
    zu::replace_file_t file;
    if (!file.open(path)) ::_exit(2);
    file.stream() << "half a fi";
    file.flush();
    ::raise(SIGKILL);
  });
}

// Files a user keeps beside a settings or state file, named the way a temporary file
// of a save could be named.
std::vector<std::string> user_files_beside(const std::string& name) {
  return {"." + name + ".backup",     "." + name + ".2024ab",        "." + name + ".Ab12Cd",
          "." + name + ".zu-saving-", "." + name + ".zu-saving-old", name + ".zu-saving-Ab12Cd"};
}

TEST(StoredFileSave, LeavesTheUsersFilesBesideItAlone) {
  for (auto const& saver : savers) {
    SCOPED_TRACE(saver.kind);
    temp_dir_t dir;
    const std::string name = ".ravlo-zu.conf", path = dir / name;
    const std::vector<std::string> mine = user_files_beside(name);
    for (auto const& file : mine) write_file(dir / file, "user's own " + file);
    saver.save(path, "first");
    interrupted_save(path);
    ASSERT_EQ(others_in(dir.path(), mine).size(), 2u) << "the interrupted save left no temporary file";
    saver.save(path, "second");
    saver.save(path, "third");
    for (auto const& file : mine) EXPECT_EQ(read_file(dir / file), "user's own " + file) << file;
    EXPECT_EQ(others_in(dir.path(), mine), std::vector<std::string>{name}) << "a temporary file stays";
  }
}

// A file of another kind under a temporary file's name is left alone too.
TEST(StoredFileSave, RemovesOnlyRegularFilesOfItsOwnSaves) {
  temp_dir_t dir;
  const std::string path = dir / "state";
  interrupted_save(path);
  const std::vector<std::string> left = others_in(dir.path(), {});
  ASSERT_EQ(left.size(), 1u);
  const std::string temp_name = left[0];
  // a folder and a link under names of the same shape
  std::string folder_name = temp_name, link_name = temp_name;
  folder_name.back() = folder_name.back() == 'a' ? 'b' : 'a';
  link_name.back() = link_name.back() == 'c' ? 'd' : 'c';
  ASSERT_EQ(::mkdir((dir / folder_name).c_str(), 0700), 0);
  write_file(dir / "target", "kept");
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / link_name).c_str()), 0);
  zu::replace_file_t file;
  ASSERT_TRUE(file.open(path, zu::replace_file_t::remove_leftovers));
  file.stream() << "whole";
  ASSERT_TRUE(file.commit());
  EXPECT_FALSE(file_operations::file_or_link_exists(dir / temp_name));
  EXPECT_TRUE(file_operations::directory_exists(dir / folder_name));
  EXPECT_TRUE(file_operations::file_or_link_exists(dir / link_name));
  EXPECT_EQ(read_file(dir / "target"), "kept");
}

// Every interrupted save of a state file leaves its temporary file; one save that
// works afterwards removes them all.
TEST(StoredFileSave, InterruptedStateSavesLeaveNothingAfterTheNextSave) {
  temp_dir_t dir;
  const std::string path = dir / ".condition";
  state_t state{{"first"}};
  {
    restored_t<state_t> bound(&state, path, false);
    bound.load();
    bound.save();
  }
  const int interrupted = 20;
  for (int run = 0; run < interrupted; ++run) {
    const int status = in_child([&path] {
      state_t dying{{"never written"}, true};
      restored_t<state_t> bound(&dying, path, false);
      bound.set_loaded(false);
      bound.save();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not cut short";
  }
  ASSERT_EQ(others_in(dir.path(), {".condition"}).size(), static_cast<std::size_t>(interrupted));
  state_t read;
  restored_t<state_t> bound(&read, path, false);
  bound.load();
  EXPECT_EQ(read.rows, std::vector<std::string>{"first"}) << "an interrupted save touched the file";
  read.rows.push_back("second");
  bound.save();
  EXPECT_TRUE(others_in(dir.path(), {".condition"}).empty());
}

// Saves killed at random moments, again and again: the file always reads as the last
// good save or the new one, and the next save leaves no temporary file behind.
TEST(StoredFileSave, KilledAtRandomLosesNothing) {
  std::mt19937 random{20261217};
  const std::string big(64 * 1024, 'v');
  for (auto const& saver : savers) {
    SCOPED_TRACE(saver.kind);
    temp_dir_t dir;
    const std::string path = dir / "stored";
    // the value a save writes, and what a load of the file gives for it
    const auto value_of = [&](int n) { return std::to_string(n) + big; };
    const auto read_value = [&]() -> std::string {
      if (std::string(saver.kind) == "settings file") {
        zu::conf_file_t file(path);
        const std::vector<std::string> items = file.get_value("Section", "Key", std::string()).get_vector();
        return items.empty() ? std::string() : items[0];
      }
      if (std::string(saver.kind) == "conditions") return zu::storable_map_t(path, {}).data()["Key"];
      state_t state;
      restored_t<state_t> bound(&state, path, false);
      bound.load();
      return state.rows.empty() ? std::string() : state.rows[0];
    };
    saver.save(path, value_of(0));
    const auto took = duration_of([&] { saver.save(path, value_of(1)); });
    saver.save(path, value_of(0));
    int killed = 0;
    for (int run = 1; run <= runs() && !::testing::Test::HasFailure(); ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, took.count())(random));
      killed += WIFSIGNALED(killed_after([&] { saver.save(path, value_of(run)); }, &delay)) ? 1 : 0;
      std::string value;
      ASSERT_NO_THROW(value = read_value());
      EXPECT_TRUE(value == value_of(run - 1) || value == value_of(run)) << "the file holds " << value.substr(0, 20);
      // the next run starts from a known value
      if (value != value_of(run)) saver.save(path, value_of(run));
      EXPECT_EQ(others_in(dir.path(), {"stored"}), std::vector<std::string>{}) << "a temporary file stays";
    }
    std::cout << saver.kind << ": saves killed while running: " << killed << " of " << runs() << std::endl;
  }
}

}  // namespace
