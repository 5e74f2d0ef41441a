/*
 * Loads the panel's pictures from a data directory on first use and keeps them for the life of a
 * store. The store_t wrapper hands every call to impl, which holds one cache slot per picture, one
 * set of four badge backgrounds and one list per animation frame set. Each slot is filled under
 * its own once flag, so later calls only read it. The free accessors all go to the process-wide
 * store over RAVLO_DATADIR, and entry_icon maps a report entry's classification onto one of those
 * accessors.
 */
#include "common/zu_pictures.h"

#include "common/glib_ptr.h"
#include "common/zu_log.h"
#include "common/zu_utils.h"
#include "ravlo_config.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cassert>
#include <mutex>
#include <utility>

namespace zu_pictures {
namespace {

// Indexed by picture_t, so the order must follow that enum. file.png appears twice, so the file
// and clean slots load two separate pixbufs from one file.
const char* const picture_files[store_t::picture_count] = {
    "tray.png",
    "tray-warning.png",
    "archive-threat.png",
    "undo.png",
    "undo-to-path.png",
    "remove.png",
    "cure.png",
    "move_to_quarantine.png",
    "automate-tools.png",
    "manual-tools.png",
    "lupa.png",
    "lupa-warn.png",
    "32.png",
    "shield_red.png",
    "shield_green.png",
    "shield_yellow.png",
    "scanner-16.png",
    "guard-16.png",
    "folder.png",
    "file.png",
    "temporary.png",
    "file.png",
    "not-checked.png",
    "archive.png",
    "infected.png",
    "suspicious.png",
    "threat.png",
};

// Indexed by frames_t, in that enum's order; each pattern is appended to the store's directory and
// globbed.
const char* const frame_patterns[store_t::frames_count] = {
    "tray-updating-*.png",
    "update_48_*.png",
    "scan_128_*.png",
};

// Badge backgrounds from shortest to longest; notify_area picks one by text length.
const char* const notify_files[] = {"2-round.png", "2-medium.png", "2-long.png", "2-longx2.png"};

typedef zu::gobject_ptr<GdkPixbuf> pixbuf_ptr;

// The GError argument is null, so a failed load shows only as a null pointer. The wrapper holds
// the new reference, so the pixbuf goes when its slot goes.
pixbuf_ptr load(const std::string& path) { return pixbuf_ptr(gdk_pixbuf_new_from_file(path.c_str(), nullptr)); }

// Values of report::entry_type_t and report::entry_virus_type_t; they are part of the
// results' stored form and do not change.
enum { entry_unknown, entry_ok, entry_skipped, entry_error, entry_archive, entry_action, entry_virus };
enum {
  virus_unknown,
  virus_infected,
  virus_modification,
  virus_suspicious,
  virus_adware,
  virus_dialer,
  virus_joke,
  virus_riskware,
  virus_hacktool
};

}  // namespace

class store_t::impl {
public:
  // Adds a trailing slash so file names can be appended directly: "/data" plus "tray.png" gives
  // "/data/tray.png". An empty directory stays empty, which leaves names relative to the working
  // directory.
  explicit impl(const std::string& directory) : directory_(directory) {
    if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
  }

  GdkPixbuf* get(picture_t picture) {
    // Only the first call for a slot tries the load. A file that failed is not retried, so its
    // slot stays null for the store's life and every later call logs again.
    std::call_once(picture_once_[picture], [&] { pictures_[picture] = load(directory_ + picture_files[picture]); });
    GdkPixbuf* const pixbuf = pictures_[picture].get();
    if (pixbuf == nullptr && zu::log_admits(zu::level_error))
      zu::log_at(zu::level_error, std::string(picture_files[picture]) + " not found");
    return pixbuf;
  }

  GdkPixbuf* notify_area(unsigned n) {
    // All four backgrounds load together on the first call under one shared flag; a missing one
    // simply stays null.
    std::call_once(notify_once_, [&] {
      for (std::size_t i = 0; i < notify_.size(); ++i) notify_[i] = load(directory_ + notify_files[i]);
    });
    // n is the text length in bytes: 0 to 2 give 2-round.png, 3 gives 2-medium.png, 4 gives
    // 2-long.png, and anything longer, for example 7, gives 2-longx2.png.
    if (n <= 2) return notify_[0].get();
    if (n == 3) return notify_[1].get();
    if (n == 4) return notify_[2].get();
    return notify_[3].get();
  }

  std::vector<GdkPixbuf*> frames(frames_t set) {
    std::call_once(frames_once_[set], [&] {
      // Paths are loaded in the order glob returns them. A pattern with no matches leaves the set
      // empty, and it is never globbed again.
      for (std::string const& path : zu_utils::glob(directory_ + frame_patterns[set], 0)) {
        if (pixbuf_ptr pixbuf = load(path))
          frames_[set].push_back(std::move(pixbuf));
        else if (zu::log_admits(zu::level_alert))
          zu::log_at(zu::level_alert, "cannot load pixbuf from " + path);
      }
    });
    // A fresh vector of borrowed pointers on each call; the references stay with frames_ in the
    // store.
    std::vector<GdkPixbuf*> frames;
    for (pixbuf_ptr const& pixbuf : frames_[set]) frames.push_back(pixbuf.get());
    return frames;
  }

private:
  std::string directory_;
  // One flag per slot, so loading one picture neither waits for nor triggers another.
  std::array<std::once_flag, picture_count> picture_once_;
  std::array<pixbuf_ptr, picture_count> pictures_;
  std::once_flag notify_once_;
  std::array<pixbuf_ptr, 4> notify_;
  std::array<std::once_flag, frames_count> frames_once_;
  // Only frames that loaded are kept, so a set's length can be below the number of matching files.
  std::array<std::vector<pixbuf_ptr>, frames_count> frames_;
};

store_t::store_t(const std::string& directory) : impl_(new impl(directory)) {}

store_t::~store_t() = default;

GdkPixbuf* store_t::get(picture_t picture) { return impl_->get(picture); }

GdkPixbuf* store_t::notify_area(unsigned n) { return impl_->notify_area(n); }

std::vector<GdkPixbuf*> store_t::frames(frames_t set) { return impl_->frames(set); }

const char* store_t::file_name(picture_t picture) { return picture_files[picture]; }

const char* store_t::frames_pattern(frames_t set) { return frame_patterns[set]; }

store_t& store_t::installed() {
  // Kept for the life of the process: windows hold the pictures until they go.
  static store_t* const store = new store_t(RAVLO_DATADIR);
  return *store;
}

GdkPixbuf* tray_icon() { return store_t::installed().get(store_t::tray); }
GdkPixbuf* tray_warning_icon() { return store_t::installed().get(store_t::tray_warning); }
GdkPixbuf* archive_threat() { return store_t::installed().get(store_t::archive_threat); }
GdkPixbuf* restore() { return store_t::installed().get(store_t::restore); }
GdkPixbuf* restore_to() { return store_t::installed().get(store_t::restore_to); }
GdkPixbuf* remove() { return store_t::installed().get(store_t::remove); }
GdkPixbuf* cure() { return store_t::installed().get(store_t::cure); }
GdkPixbuf* move_to_quarantine() { return store_t::installed().get(store_t::move_to_quarantine); }
GdkPixbuf* automatic_icon() { return store_t::installed().get(store_t::automatic); }
GdkPixbuf* manual_icon() { return store_t::installed().get(store_t::manual); }
GdkPixbuf* lupa() { return store_t::installed().get(store_t::lupa); }
GdkPixbuf* lupa_warn() { return store_t::installed().get(store_t::lupa_warn); }
GdkPixbuf* password_icon() { return store_t::installed().get(store_t::password); }
GdkPixbuf* cured_shield() { return store_t::installed().get(store_t::cured_shield); }
GdkPixbuf* info_shield() { return store_t::installed().get(store_t::info_shield); }
GdkPixbuf* warning_shield() { return store_t::installed().get(store_t::warning_shield); }
GdkPixbuf* scanner_icon() { return store_t::installed().get(store_t::scanner); }
GdkPixbuf* guard_icon() { return store_t::installed().get(store_t::guard); }
GdkPixbuf* dir_icon() { return store_t::installed().get(store_t::dir); }
GdkPixbuf* file_icon() { return store_t::installed().get(store_t::file); }
GdkPixbuf* temp_file_icon() { return store_t::installed().get(store_t::temp_file); }
GdkPixbuf* clean_icon() { return store_t::installed().get(store_t::clean); }
GdkPixbuf* notchecked_icon() { return store_t::installed().get(store_t::notchecked); }
GdkPixbuf* archive_icon() { return store_t::installed().get(store_t::archive); }
GdkPixbuf* infections_icon() { return store_t::installed().get(store_t::infections); }
GdkPixbuf* suspicious_icon() { return store_t::installed().get(store_t::suspicious); }
GdkPixbuf* threats_icon() { return store_t::installed().get(store_t::threats); }

GdkPixbuf* notify_area(unsigned n) { return store_t::installed().notify_area(n); }

std::vector<GdkPixbuf*> updater_tray_pixbufs() { return store_t::installed().frames(store_t::updater_tray_frames); }
std::vector<GdkPixbuf*> updater_pixbufs() { return store_t::installed().frames(store_t::updater_frames); }
std::vector<GdkPixbuf*> scanning_pixbufs() { return store_t::installed().frames(store_t::scanning_frames); }

// Skipped and error entries get not-checked, archives the archive icon, and threats the icon of
// their class. Ok, unknown, action and any other value fall to the clean icon.
GdkPixbuf* entry_icon(int entry_type, int virus_type) {
  switch (entry_type) {
    case entry_skipped:
    case entry_error: return notchecked_icon();
    case entry_archive: return archive_icon();
    case entry_virus:
      switch (virus_type) {
        case virus_infected: return infections_icon();
        case virus_modification:
        case virus_suspicious: return suspicious_icon();
        case virus_adware:
        case virus_dialer:
        case virus_joke:
        case virus_riskware:
        case virus_hacktool: return threats_icon();
        default:
          // Every threat row of the report carries one of the eight classes.
          assert(!"unknown entry type!");
          // With NDEBUG the assert is gone, and an unlisted virus class shows the clean icon.
          return clean_icon();
      }
    default: return clean_icon();
  }
}

}  // namespace zu_pictures
