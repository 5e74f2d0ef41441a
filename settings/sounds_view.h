#pragma once

#include "common/notify_id.h"
#include "common/widget.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>
#include <vector>

typedef struct _GtkTreeView GtkTreeView;
typedef struct _GtkComboBoxEntry GtkComboBoxEntry;
typedef struct _GtkToggleButton GtkToggleButton;
typedef struct _GtkButton GtkButton;

namespace zu {

class settings_peers_if;

// The sounds page: per journal event kind, whether a pop-up is shown, whether a sound
// plays and which file, with the page's play-sound and show-notifications check
// buttons as the master switches of the two columns. Its value is one item string per
// row; every read also rebuilds the map from kind to (file, pop-up flag) that the sound
// player reads. Play and the file chooser go through the window's peers. GTK thread only.
class sounds_view_t {
public:
  sounds_view_t(GtkTreeView* view, GtkComboBoxEntry* files, GtkToggleButton* sound_master,
                GtkToggleButton* notify_master, GtkButton* play, GtkButton* open,
                boost::shared_ptr<settings_peers_if> peers);
  ~sounds_view_t();
  sounds_view_t(const sounds_view_t&) = delete;
  sounds_view_t& operator=(const sounds_view_t&) = delete;

  std::vector<std::string> get() const;
  void set(const std::vector<std::string>& items);
  const notify::notify_map_t& get_sounds_map() const;
  GtkTreeView* get_treeview() const;

  class impl;

private:
  boost::shared_ptr<impl> impl_;

public:
  // The sound file of the selected row was edited in the file box.
  boost::signals2::signal<void()>& changed_signal;
};

template <>
std::vector<std::string> widget_t<sounds_view_t, std::vector<std::string>>::get_value() const;
template <>
void widget_t<sounds_view_t, std::vector<std::string>>::set_value(const std::vector<std::string>& value);
template <>
void widget_t<sounds_view_t, std::vector<std::string>>::connect_signals();

}  // namespace zu
