#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zu {

class guard_conf_t;
class zu_conf_t;

// What a bound widget of the settings window holds: a check box's state, a spin
// button's or slider's number, an entry's or action box's text, the lines of a list,
// the tree or the sounds table, or the update period (type, minutes).
typedef std::variant<bool, double, std::string, std::vector<std::string>, std::pair<int, int>> field_value_t;

// How the window builds the widget of a row, and so which value it holds.
enum class field_kind_t {
  spin,               // GtkSpinButton, double
  slider,             // GtkRange, double
  check,              // GtkToggleButton, bool
  entry,              // GtkEntry, string
  infected_actions,   // action box: Report, Cure, Move, Delete
  incurable_actions,  // action box: Report, Move, Delete
  other_actions,      // action box: Report, Move, Delete, Ignore
  sound_files,        // the sounds page's file box, a combo box with no items of its own
  paths,              // list editor on a tree view, with its Add, Choose and Remove buttons
  tree,               // the schedule's folder tree: the ticked paths
  period,             // the updater period on its three radio buttons, spin button and unit box
  sounds,             // the sounds table with its file box, master switches and buttons
};

// The page lock that keeps a row as it is when defaults are loaded.
enum class field_gate_t { none, monitor, scanner, updater };

// The settings file a row's keys stand in.
enum class field_file_t { none, monitor, panel, both };

// How a row's value comes from and goes to the settings objects, converted: numbers
// shown as doubles and stored truncated toward zero. `read` null: the row is never
// filled; `write` null: never stored. Values of the file monitor's settings are not
// stored while those settings were never read.
struct field_access_t {
  field_file_t file;
  field_value_t (*read)(const guard_conf_t& monitor, const zu_conf_t& panel);
  void (*write)(const field_value_t& value, guard_conf_t& monitor, zu_conf_t& panel);
};

// One bound widget of the settings window: its name in the form, the other widgets its
// view is built on, what it holds, the keys it edits and the page lock that gates it.
struct settings_field_t {
  const char* widget;
  field_kind_t kind;
  field_gate_t gate;
  const char* keys[2];  // as the settings files write them; unused places are null
  field_access_t access;
  const char* parts[5] = {};  // the view's other widgets, in its constructor's order; then null
};

// Every bound widget, in the order the window fills them: the file monitor's actions,
// excluded paths and limits; the scanner's; the quarantine; the updater; the schedule's
// folders and switch; notifications and sounds (the master switches before the table
// they rewrite); the schedule's time last. Stored values go in the same order.
const std::vector<settings_field_t>& settings_fields();

}  // namespace zu
