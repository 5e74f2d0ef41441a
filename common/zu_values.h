#pragma once

#include <string>

// The installed and per-user paths of the panel. Every function builds its value
// afresh on each call, so any thread may call them. The per-user paths all lie in
// the user directory; when the user's home directory is unknown they throw
// zu::zu_error_t rather than point at the root of the file system.
namespace zu {
namespace values {

std::string user();             // the current user's login name
std::string home();             // the current user's home directory
std::string ravlo_dir();        // home()/.ravlo, the user directory
std::string ravlo_ini();        // the user's copy of the scanner ini
std::string ravlo_dll();        // the user's link to the scanning engine file
std::string bases();            // the user's virus-base directory
std::string bases_timestamp();  // bases/timestamp, or bases/timestamp.orig when that is empty or missing
std::string tmp_dir();          // the user's temporary directory
std::string quarantine();       // the user's quarantine directory
std::string zu_socket();        // the panel's own command socket
std::string pid_file();         // the panel's pid file
std::string ravlo_bin_dir();    // the suite's installation directory
std::string sys_ravlo_ini();    // the suite's system scanner ini
std::string sys_ravlo_dll();    // the system's scanning engine file

}  // namespace values
}  // namespace zu
