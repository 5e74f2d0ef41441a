#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zu_utils {

// One mounted file system as "mount" prints it.
struct fs_desc_t {
  std::string device;       // before " on ": a device path, a server share, a pseudo name
  std::string type;         // after " type "
  std::string mount_point;  // the directory it is mounted on
};

// The mounted file systems sorted by kind, each list in the order of mount's lines.
struct fs_list_t {
  std::vector<fs_desc_t> local;    // on a device of this machine
  std::vector<fs_desc_t> special;  // pseudo and virtual file systems
  std::vector<fs_desc_t> network;  // remote file systems
};

// The size figures of one file system, in bytes.
struct fs_info_t {
  std::int64_t total = 0;
  std::int64_t available = 0;  // to unprivileged users
  std::int64_t used = 0;
};

// Runs "mount" and sorts what it prints; errors of running it reach the caller.
fs_list_t get_fs_list();

// Sorts the lines of mount's output; lines that do not parse are skipped.
fs_list_t parse_mount_output(const std::string& output);

// The figures of the file system that holds `path`; zeros when statfs fails.
fs_info_t fs_info(const char* path);

}  // namespace zu_utils
