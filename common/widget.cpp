/*
 * Supplies the shared GTK callbacks and, per control kind, widget_t's get_value, set_value and
 * connect_signals for entries, ranges, spin buttons, toggle buttons and combobox_t. Each
 * connect_signals registers one of the bind_ callbacks with the wrapper as user data. Every
 * callback funnels into emit_changed, which fires the wrapper's changed_signal through guarded.
 */
#include "common/widget.h"

#include "common/combobox.h"
#include "common/guarded.h"

#include <gtk/gtk.h>

namespace zu {

widget_if::~widget_if() = default;

namespace {

void emit_changed(widget_if* widget) noexcept {
  guarded("widget changed", [widget] { widget->changed_signal(); });
}

template <class Callback>
void connect(void* instance, const char* signal, Callback callback, widget_if* widget) {
  // G_CALLBACK erases the signature, so the callback's parameters must match the signal's shape,
  // or GTK passes the wrapper in the wrong position.
  g_signal_connect(instance, signal, G_CALLBACK(callback), widget);
}

}  // namespace

void bind_2(void*, widget_if* widget) { emit_changed(widget); }
void bind_3(void*, void*, widget_if* widget) { emit_changed(widget); }
void bind_4(void*, void*, void*, widget_if* widget) { emit_changed(widget); }
// FALSE lets the focus-out event go on to GTK's own handling.
gboolean bind_bool_3(void*, void*, widget_if* widget) {
  emit_changed(widget);
  return FALSE;
}

template <>
std::string widget_t<_GtkEntry, std::string>::get_value() const {
  const gchar* text = gtk_entry_get_text(get());
  // A null text becomes "", since building std::string from null is undefined.
  return text != nullptr ? text : "";
}
template <>
void widget_t<_GtkEntry, std::string>::set_value(const std::string& value) {
  gtk_entry_set_text(get(), value.c_str());
}
template <>
void widget_t<_GtkEntry, std::string>::connect_signals() {
  connect(get(), "changed", bind_2, this);
  // Both editing and leaving the field report, so the group re-evaluates when focus leaves.
  connect(get(), "focus-out-event", bind_bool_3, this);
}

template <>
double widget_t<_GtkRange, double>::get_value() const {
  return gtk_range_get_value(get());
}
template <>
void widget_t<_GtkRange, double>::set_value(const double& value) {
  gtk_range_set_value(get(), value);
}
template <>
void widget_t<_GtkRange, double>::connect_signals() {
  connect(get(), "value-changed", bind_2, this);
}

template <>
double widget_t<_GtkSpinButton, double>::get_value() const {
  return gtk_spin_button_get_value(get());
}
template <>
void widget_t<_GtkSpinButton, double>::set_value(const double& value) {
  gtk_spin_button_set_value(get(), value);
}
template <>
void widget_t<_GtkSpinButton, double>::connect_signals() {
  connect(get(), "value-changed", bind_2, this);
}

template <>
bool widget_t<_GtkToggleButton, bool>::get_value() const {
  return gtk_toggle_button_get_active(get()) != FALSE;
}
template <>
void widget_t<_GtkToggleButton, bool>::set_value(const bool& value) {
  // When the state does change, set_active emits a second "toggled", so the wrapper's
  // changed_signal fires twice.
  gtk_toggle_button_toggled(get());
  gtk_toggle_button_set_active(get(), value ? TRUE : FALSE);
}
template <>
void widget_t<_GtkToggleButton, bool>::connect_signals() {
  connect(get(), "toggled", bind_2, this);
}

template <>
std::string widget_t<combobox_t, std::string>::get_value() const {
  return get()->get_active();
}
template <>
void widget_t<combobox_t, std::string>::set_value(const std::string& value) {
  get()->set_active(value);
}
template <>
void widget_t<combobox_t, std::string>::connect_signals() {
  // combobox_t is not itself a GTK object: the signal is connected on the combo box it wraps, with
  // this wrapper still the user data.
  connect(get()->get_cb(), "changed", bind_2, this);
}

}  // namespace zu
