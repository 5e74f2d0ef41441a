#include "zulan/gst_sound.h"

#include "common/glib_ptr.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "zulan/dl_loader.h"

#include <glib-object.h>
#include <libintl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace zu {

namespace {

// GStreamer's state values, unchanged across its major versions.
const int state_null = 1;
const int state_playing = 4;

// Neither flag is ever reset: GStreamer cannot be initialised twice in one process,
// and the sink stays attached to the one playbin.
bool gst_init_once = false;
bool set_sink_once = false;

// An element the player owns. The factory hands out a floating reference; sinking it
// makes the player's reference a plain one, which the holder drops.
typedef gobject_ptr<GObject> element_ptr;

element_ptr own(void* element) {
  return element_ptr(element != nullptr ? G_OBJECT(g_object_ref_sink(element)) : nullptr);
}

}  // namespace

class gst_sound_t::impl {
public:
  impl(int* argc, char*** argv, const char* library);
  ~impl();
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  void play_file(const char* path);

private:
  typedef void* (*element_factory_make_f)(const char*, const char*);
  typedef int (*element_set_state_f)(void*, int);
  typedef int (*init_check_f)(int*, char***, GError**);
  typedef void (*init_f)(int*, char***);
  typedef void (*deinit_f)();

  std::unique_ptr<dl_loader_t> loader_;
  double volume_ = 1.0;
  element_factory_make_f element_factory_make_ = nullptr;
  element_set_state_f element_set_state_ = nullptr;
  init_check_f init_check_ = nullptr;
  init_f init_ = nullptr;
  deinit_f deinit_ = nullptr;
  // Released by their holders when a start fails part way, before the library.
  element_ptr sink_;
  element_ptr playbin_;
};

gst_sound_t::impl::impl(int* argc, char*** argv, const char* library) : loader_(new dl_loader_t(library)) {
  if (log_admits(level_debug)) log_at(level_debug, std::string("gstreamer lib: ") + library);
  loader_->bind(&element_factory_make_, "gst_element_factory_make");
  loader_->bind(&element_set_state_, "gst_element_set_state");
  loader_->bind(&init_check_, "gst_init_check");
  // gst_init and gst_deinit are never called; a library without them is not one the
  // player knows.
  loader_->bind(&init_, "gst_init");
  loader_->bind(&deinit_, "gst_deinit");
  // GStreamer is never shut down while the panel runs: it cannot be initialised again
  // in the same process, and a second shutdown ends the process. A start that fails
  // here leaves it initialised, and the next start makes its elements afresh.
  if (!gst_init_once) {
    if (!init_check_(argc, argv, nullptr)) throw zu_error_t("", "gst_init_check failed");
    gst_init_once = true;
  }
  playbin_ = own(element_factory_make_("playbin", "play"));
  if (playbin_ == nullptr) throw zu_error_t("", gettext("unable to create Gstreamer playbin"));
  sink_ = own(element_factory_make_("autoaudiosink", "sink"));
  if (sink_ == nullptr) throw zu_error_t("", gettext("unable to create GStreamer audiosink"));
}

gst_sound_t::impl::~impl() {
  // An element must be stopped before its last reference goes.
  element_set_state_(playbin_.get(), state_null);
  element_set_state_(sink_.get(), state_null);
}

void gst_sound_t::impl::play_file(const char* path) {
  if (path == nullptr || *path == '\0') throw zu_error_t("", gettext("empty audio file name"));
  struct stat info;
  if (stat(path, &info) != 0) throw zu_error_t("", "stat()", errno);
  // A URI made by pasting the path in would break on blanks, '%' and '#' in a name;
  // GLib escapes it, and a relative name is taken from the working directory.
  gchar_ptr absolute;
  if (g_path_is_absolute(path)) {
    absolute.reset(g_strdup(path));
  } else {
    const gchar_ptr current(g_get_current_dir());
    absolute.reset(g_build_filename(current.get(), path, nullptr));
  }
  const gchar_ptr uri(g_filename_to_uri(absolute.get(), nullptr, nullptr));
  if (uri == nullptr) throw zu_error_t("", std::string(gettext("cannot play sound file ")) + path);
  element_set_state_(sink_.get(), state_null);
  element_set_state_(playbin_.get(), state_null);
  if (!set_sink_once) {
    g_object_set(playbin_.get(), "audio-sink", sink_.get(), nullptr);
    set_sink_once = true;
  }
  g_object_set(playbin_.get(), "uri", uri.get(), "volume", volume_, nullptr);
  element_set_state_(playbin_.get(), state_playing);
}

gst_sound_t::gst_sound_t(int* argc, char*** argv, const char* library) : impl_(new impl(argc, argv, library)) {}

void gst_sound_t::play_file(const char* path) { impl_->play_file(path); }

}  // namespace zu
