#pragma once

#include "common/widget.h"

#include <boost/shared_ptr.hpp>

#include <utility>
#include <vector>

typedef struct _GtkRadioButton GtkRadioButton;
typedef struct _GtkSpinButton GtkSpinButton;
typedef struct _GtkComboBox GtkComboBox;

namespace zu {

// The updater page's period: automatic (type 0), every N minutes shown in the largest
// unit that holds N exactly (type 1), or disabled (type -1), as the pair (type,
// minutes). The widgets are the state; none is owned. GTK thread only.
class update_every_t {
public:
  update_every_t(GtkRadioButton* auto_button, GtkRadioButton* every_button, GtkRadioButton* disable_button,
                 GtkSpinButton* count, GtkComboBox* unit);
  std::pair<int, int> get() const;
  void set(std::pair<int, int> value);

  class impl;

private:
  friend class widget_t<update_every_t, std::pair<int, int>>;
  boost::shared_ptr<impl> impl_;
};

template <>
std::pair<int, int> widget_t<update_every_t, std::pair<int, int>>::get_value() const;
template <>
void widget_t<update_every_t, std::pair<int, int>>::set_value(const std::pair<int, int>& value);
template <>
void widget_t<update_every_t, std::pair<int, int>>::connect_signals();

}  // namespace zu
