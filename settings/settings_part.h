#pragma once

#include <memory>

namespace zu {

class settings_if;

// The settings window as the panel core's part. The window is built at the first
// call, on the form of the "Settings" component with the main object's settings
// objects, which start-up loads first; its journal entries and status texts go to
// the main object's journal and status panel. GTK thread only.
std::shared_ptr<settings_if> make_settings_part();

}  // namespace zu
