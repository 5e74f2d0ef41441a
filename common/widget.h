#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <glib.h>

#include <string>

struct _GtkEntry;
struct _GtkRange;
struct _GtkSpinButton;
struct _GtkToggleButton;

namespace zu {

class combobox_t;

// An editable control bound to a value that counts as unchanged; changed_signal fires
// on every edit the control reports. GTK thread only.
class widget_if {
public:
  widget_if() = default;
  widget_if(const widget_if&) = delete;
  widget_if& operator=(const widget_if&) = delete;

  virtual bool changed() const = 0;
  virtual void remember() = 0;
  virtual void connect_signals() = 0;
  virtual ~widget_if();

  boost::signals2::signal<void()> changed_signal;
};

// GTK callbacks that emit the wrapper's changed_signal; the wrapper is the user data.
// One per signal shape: no argument besides the instance, one, two, and an event
// signal with one argument whose event goes on to the other handlers.
void bind_2(void* instance, widget_if* widget);
void bind_3(void* instance, void* arg1, widget_if* widget);
void bind_4(void* instance, void* arg1, void* arg2, widget_if* widget);
gboolean bind_bool_3(void* instance, void* arg1, widget_if* widget);

// The wrapper of one control of type W holding a value of type V. get_value, set_value
// and connect_signals are given per instance (below, and by the windows for their own
// views). The wrapper never owns a GTK widget, and it does not disconnect the handlers
// it connects: keep it (its group does) as long as the widget can emit.
template <class W, class V>
class widget_t : public widget_if {
public:
  // From an interface file's widget; the caller passes a widget of type W.
  template <class P>
  explicit widget_t(P* widget) : plain_(reinterpret_cast<W*>(widget)), value_() {
    remember();
    connect_signals();
  }
  explicit widget_t(const boost::shared_ptr<W>& widget) : plain_(nullptr), shared_(widget), value_() {
    remember();
    connect_signals();
  }

  W* get() const { return shared_ ? shared_.get() : plain_; }

  V get_value() const;
  void set_value(const V& value);

  bool changed() const override { return get_value() != value_; }
  void remember() override { value_ = get_value(); }
  void restore() { set_value(value_); }
  void connect_signals() override;

private:
  W* plain_;
  boost::shared_ptr<W> shared_;
  V value_;
};

template <>
std::string widget_t<_GtkEntry, std::string>::get_value() const;
template <>
void widget_t<_GtkEntry, std::string>::set_value(const std::string& value);
template <>
void widget_t<_GtkEntry, std::string>::connect_signals();

template <>
double widget_t<_GtkRange, double>::get_value() const;
template <>
void widget_t<_GtkRange, double>::set_value(const double& value);
template <>
void widget_t<_GtkRange, double>::connect_signals();

template <>
double widget_t<_GtkSpinButton, double>::get_value() const;
template <>
void widget_t<_GtkSpinButton, double>::set_value(const double& value);
template <>
void widget_t<_GtkSpinButton, double>::connect_signals();

// set_value emits "toggled" even when the state stays, so handlers bound to it in the
// interface file run on every load of a value.
template <>
bool widget_t<_GtkToggleButton, bool>::get_value() const;
template <>
void widget_t<_GtkToggleButton, bool>::set_value(const bool& value);
template <>
void widget_t<_GtkToggleButton, bool>::connect_signals();

template <>
std::string widget_t<combobox_t, std::string>::get_value() const;
template <>
void widget_t<combobox_t, std::string>::set_value(const std::string& value);
template <>
void widget_t<combobox_t, std::string>::connect_signals();

}  // namespace zu
