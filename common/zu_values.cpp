#include "common/zu_values.h"

#include "common/file_operations.h"
#include "common/zu_utils.h"
#include "ravlo_config.h"

namespace zu {
namespace values {
namespace {

// The first path when it is a regular file of non-zero size (a link does not
// count), else the second.
std::string first_filled(const std::string& first, const std::string& second) {
  return file_operations::filesize(first) > 0 ? first : second;
}

}  // namespace

std::string user() { return zu_utils::get_cur_env().user; }

std::string home() { return zu_utils::get_cur_env().home; }

// Without a home every per-user file would land in "/.ravlo", shared by all users;
// get_home_dir refuses instead, which makes it a clear start-up error.
std::string ravlo_dir() { return zu_utils::get_home_dir() + "/.ravlo"; }

std::string ravlo_ini() { return ravlo_dir() + "/ravlo32.ini"; }

std::string ravlo_dll() { return ravlo_dir() + "/ravlo32.dll"; }

std::string bases() { return ravlo_dir() + "/bases"; }

std::string bases_timestamp() {
  std::string directory = bases();
  return first_filled(directory + "/timestamp", directory + "/timestamp.orig");
}

std::string tmp_dir() { return ravlo_dir() + "/tmp"; }

std::string quarantine() { return ravlo_dir() + "/quarantine"; }

std::string zu_socket() { return ravlo_dir() + "/.ravlo-zu"; }

std::string pid_file() { return ravlo_dir() + "/.ravlo-zu.pid"; }

std::string ravlo_bin_dir() { return RAVLO_PREFIX; }

std::string sys_ravlo_ini() { return std::string(RAVLO_SYSCONFDIR) + "/ravlo32.ini"; }

std::string sys_ravlo_dll() { return first_filled("/var/ravlo/lib/ravlo32.dll", ravlo_bin_dir() + "/lib/ravlo32.dll"); }

}  // namespace values
}  // namespace zu
