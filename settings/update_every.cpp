/*
 * Maps the update period between its widgets and a (type, minutes) pair. Three radio buttons pick
 * the type, and a spin button's count times a unit chosen in a combo box gives the minutes. set
 * picks the largest unit that holds the minutes exactly, and get multiplies back. The widget_t
 * specialisations route the generic binding's reads, writes and change signals through these two
 * methods.
 */
#include "settings/update_every.h"

#include "common/path_selector.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <cassert>

namespace zu {

namespace {

// Minutes in each unit, indexed like unit_names and the combo box entries: 60 per hour, 60 × 24
// per day and 1440 × 7 per week.
int const unit_factors[] = {1, 60, 1440, 10080};
char const* const unit_names[] = {"minutes", "hours", "days", "weeks"};

}  // namespace

class update_every_t::impl {
public:
  GtkRadioButton* auto_button;
  GtkRadioButton* every_button;
  GtkRadioButton* disable_button;
  GtkSpinButton* count;
  GtkComboBox* unit;
};

update_every_t::update_every_t(GtkRadioButton* auto_button, GtkRadioButton* every_button,
                               GtkRadioButton* disable_button, GtkSpinButton* count, GtkComboBox* unit)
    : impl_(new impl{auto_button, every_button, disable_button, count, unit}) {
  // Handlers the interface file binds to the buttons (sensitivity of the count) run once.
  gtk_toggle_button_toggled(GTK_TOGGLE_BUTTON(auto_button));
  gtk_toggle_button_toggled(GTK_TOGGLE_BUTTON(every_button));
  gtk_toggle_button_toggled(GTK_TOGGLE_BUTTON(disable_button));
  // Entries are appended in unit_names order, so the combo index also indexes unit_factors. The
  // closing set(0, 0) selects auto with 0 minutes, which leaves a unit active for get.
  for (char const* name : unit_names) gtk_combo_box_append_text(unit, gettext(name));
  set(std::make_pair(0, 0));
}

std::pair<int, int> update_every_t::get() const {
  // When neither every nor auto is active, the period reads as disabled, -1.
  int type = -1;
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(impl_->every_button)))
    type = 1;
  else if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(impl_->auto_button)))
    type = 0;
  int const index = gtk_combo_box_get_active(impl_->unit);
  assert(index >= 0 && index < 4 && "undefined activated");
  // If the assert is compiled out, a missing active unit counts as minutes instead of indexing
  // outside the table.
  int const factor = index >= 0 && index < 4 ? unit_factors[index] : 1;
  // The count is truncated toward zero before scaling, so 2.7 hours reads as 120 minutes.
  int const count = static_cast<int>(gtk_spin_button_get_value(impl_->count));
  return std::make_pair(type, count * factor);
}

void update_every_t::set(std::pair<int, int> value) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(impl_->every_button), value.first == 1);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(impl_->auto_button), value.first == 0);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(impl_->disable_button), value.first == -1);
  int count = value.second;
  int unit = 0;
  // Each step needs both a minimum and an exact division. For example, 1500 becomes 25 hours and
  // stays there because 25 is no multiple of 24, and 0 stays at 0 minutes because it is under 60.
  if (count >= 60 && count % 60 == 0) {
    count /= 60;
    unit = 1;
    if (count >= 24 && count % 24 == 0) {
      count /= 24;
      unit = 2;
      if (count >= 7 && count % 7 == 0) {
        count /= 7;
        unit = 3;
      }
    }
  }
  gtk_spin_button_set_value(impl_->count, count);
  gtk_combo_box_set_active(impl_->unit, unit);
}

template <>
std::pair<int, int> widget_t<update_every_t, std::pair<int, int>>::get_value() const {
  return get()->get();
}
template <>
void widget_t<update_every_t, std::pair<int, int>>::set_value(const std::pair<int, int>& value) {
  get()->set(value);
}
template <>
void widget_t<update_every_t, std::pair<int, int>>::connect_signals() {
  update_every_t::impl const& parts = *get()->impl_;
  // Every widget that get reads is connected, so a change to any one of them, even the unit alone,
  // reaches the binding.
  g_signal_connect(parts.unit, "changed", G_CALLBACK(bind_2), this);
  g_signal_connect(parts.auto_button, "toggled", G_CALLBACK(bind_2), this);
  g_signal_connect(parts.every_button, "toggled", G_CALLBACK(bind_2), this);
  g_signal_connect(parts.disable_button, "toggled", G_CALLBACK(bind_2), this);
  g_signal_connect(parts.count, "value-changed", G_CALLBACK(bind_2), this);
}

}  // namespace zu
