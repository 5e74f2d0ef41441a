#pragma once

namespace zu {

class zu_main_t;

// Plugs the alert pieces into the main object: X session and autostart, the tray and
// its menu, the threat pop-ups, the updater with its animations. Called by start-up
// before GTK starts. GTK thread only.
void install_alert_hooks(zu_main_t& app);

}  // namespace zu
