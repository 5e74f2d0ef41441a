#pragma once

// The panel's side of central-protection mode. The agent client's mode flag stays
// off, so every apply takes the off path. GTK thread only.
namespace zu {

class zu_su_t;

// The launcher of the agent configuration program, run as root through the
// front-end the user picks (get_zu_su); built at the first call.
zu_su_t* agent_config_gui();

// Asks the agent for its status when the stored condition wants the mode at start
// and warns the user when the agent cannot serve it.
void check_agent_at_start();
// Connects the agent client's status changes to on_agent_status_changed.
void connect_agent_status();
// Brings the stored condition, the main window's title and update item, the
// rights, the settings and the file monitor's mode in line with the flag. Errors
// go to the journal.
void apply_hq_mode();
void on_agent_status_changed();

}  // namespace zu
