#pragma once

#include <boost/shared_ptr.hpp>

#include <memory>

namespace zu {

class settings_if;
class settings_peers_if;

// The settings window as the panel core's part. The window is built at the first
// call, on the form of the "Settings" component with the main object's settings
// objects, which start-up loads first; its journal entries and status texts go to
// the main object's journal and status panel, its sounds to the sound player, and its
// configuration button starts the agent configuration tool (panel_settings_peers).
// GTK thread only.
boost::shared_ptr<settings_if> make_settings_part();

// The settings window's peers in the panel; also what the default updater schedule
// writes its failure to.
boost::shared_ptr<settings_peers_if> panel_settings_peers();

// Builds the window now, when it is not built yet: start-up does so once the "Settings"
// component is loaded, so that the sound player has its table from then on.
void build_settings_window();

}  // namespace zu
