#pragma once

#include <set>
#include <string>

namespace zu {

class guard_conf_t;
class scanner_conf_t;
class zu_conf_t;

// Lays the window's proxy and limit values over the user's scanner ini: the proxy
// server, login and password of the updater, the scanner's size and time limits and
// the monitor's per-file time in seconds. `edited` names the settings keys of the rows
// the user changed; a value of the ini is set only when a row it is made from is among
// them. Every other value stays as read.
void set_scanner_ini_values(const zu_conf_t& panel, const guard_conf_t& monitor, const std::set<std::string>& edited,
                            scanner_conf_t& ini);

}  // namespace zu
