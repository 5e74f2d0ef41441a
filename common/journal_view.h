#pragma once

#include "common/zu_tree_if.h"

#include <string>

namespace zu {

// The journal's list: one row per entry with the time it was added, the reporting
// component, a level word and the message; exported as a plain-text report.
// GTK thread only.
class journal_view_t : public zu_tree_if {
public:
  enum column_t { time_column, component_column, level_column, message_column, column_count };

  explicit journal_view_t(GtkTreeView* view);

  void init_tree() override;

  // Component and level are translated; the message is shown as given.
  void append(const std::string& component, const std::string& level, const std::string& message);

  // Every row in the order the list shows it, "%20s %20s %10s %s\n" each; longer
  // fields are not cut.
  std::string get_report() const;

private:
  void add_row(const std::string& component, const std::string& level, const std::string& message);
};

}  // namespace zu
