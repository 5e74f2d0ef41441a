#pragma once

#include <string>

namespace zu {

// The identifier of the previous X session, from --sessionid; offered to the
// session manager when the panel registers with it.
void set_session_id(const std::string& id);
std::string session_id();

}  // namespace zu
