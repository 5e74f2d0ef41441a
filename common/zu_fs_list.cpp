/*
 * Lists mounted file systems by parsing the text that the mount command prints, sorting each entry
 * into local, special or network. It also reads the size figures of the file system holding one
 * path through statfs.
 */
#include "common/zu_fs_list.h"

#include "common/zu_log.h"
#include "common/zu_output.h"
#include "common/zu_check_ptr.h"

#include <boost/regex.hpp>
#include <libintl.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

namespace zu_utils {
namespace {

bool is_special_type(const std::string& type) {
  static const std::set<std::string> special = {"autofs", "none",  "proc",  "subfs",  "kernelfs", "ignore",
                                                "tmpfs",  "sysfs", "usbfs", "devpts", "fusectl",  "vmblock"};
  return special.count(type) != 0;
}

}  // namespace

fs_list_t parse_mount_output(const std::string& output) {
  // Greedy groups: the device runs to the last " on " that still leaves a " type "
  // after it, so a mount point with blanks stays whole.
  static const boost::regex line_expression("(.*) on (.*) type (.*) .*", boost::regex::perl);
  fs_list_t list;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    boost::smatch match;
    try {
      if (!boost::regex_search(line, match, line_expression)) continue;
    } catch (const std::runtime_error&) {
      continue;  // a line too complex to match is as good as malformed
    }
    fs_desc_t fs;
    // For "/dev/sda1 on /mnt/my disk type ext4 (rw)" the groups give /dev/sda1, /mnt/my disk and
    // ext4, with the option list falling after the last blank.
    fs.device = match[1];
    fs.mount_point = match[2];
    fs.type = match[3];
    // Network is tested first: a device with a colon, as in server:/export, is network whatever
    // its type; a device not starting with a slash, such as proc, is special.
    if (fs.device.find(':') != std::string::npos || fs.type == "smbfs" || fs.type == "cifs")
      list.network.push_back(fs);
    else if (is_special_type(fs.type) || fs.device.empty() || fs.device[0] != '/')
      list.special.push_back(fs);
    else
      list.local.push_back(fs);
  }
  return list;
}

fs_list_t get_fs_list() { return parse_mount_output(zu::get_output("mount", "", nullptr)); }

fs_info_t fs_info(const char* path) {
  path = check_ptr(path, __LINE__, __FILE__, "path");
  fs_info_t info;
  struct statfs st;
  if (::statfs(path, &st) != 0) {
    int error_number = errno;
    if (zu::log_admits(zu::level_alert)) {
      char text[4096];
      std::snprintf(text, sizeof text, gettext("cannot perform 'statfs' for %s - %s"), path,
                    std::strerror(error_number));
      zu::log_at(zu::level_alert, text);
    }
    return info;
  }
  // Example: block size 4096 with 1000 blocks, 300 free and 250 available to users gives 4096000
  // total, 1024000 available and 2867200 used; used subtracts all free blocks, so used plus
  // available can fall short of total.
  std::int64_t block = static_cast<std::int64_t>(st.f_bsize);
  info.total = block * static_cast<std::int64_t>(st.f_blocks);
  info.available = block * static_cast<std::int64_t>(st.f_bavail);
  info.used = block * (static_cast<std::int64_t>(st.f_blocks) - static_cast<std::int64_t>(st.f_bfree));
  return info;
}

}  // namespace zu_utils
