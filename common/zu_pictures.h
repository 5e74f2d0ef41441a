#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

// The panel's icons and animation frames, read from the installed data directory on
// first use and shared by every window for the rest of the process. The pointers are
// borrowed: a caller that keeps one takes its own reference through the GTK call that
// stores it. A missing picture gives null (an empty image). GTK thread only.
namespace zu_pictures {

GdkPixbuf* tray_icon();           // tray.png
GdkPixbuf* tray_warning_icon();   // tray-warning.png
GdkPixbuf* archive_threat();      // archive-threat.png
GdkPixbuf* restore();             // undo.png
GdkPixbuf* restore_to();          // undo-to-path.png
GdkPixbuf* remove();              // remove.png
GdkPixbuf* cure();                // cure.png
GdkPixbuf* move_to_quarantine();  // move_to_quarantine.png
GdkPixbuf* automatic_icon();      // automate-tools.png
GdkPixbuf* manual_icon();         // manual-tools.png
GdkPixbuf* lupa();                // lupa.png
GdkPixbuf* lupa_warn();           // lupa-warn.png
GdkPixbuf* password_icon();       // 32.png
GdkPixbuf* cured_shield();        // shield_red.png
GdkPixbuf* info_shield();         // shield_green.png
GdkPixbuf* warning_shield();      // shield_yellow.png
GdkPixbuf* scanner_icon();        // scanner-16.png
GdkPixbuf* guard_icon();          // guard-16.png
GdkPixbuf* dir_icon();            // folder.png
GdkPixbuf* file_icon();           // file.png
GdkPixbuf* temp_file_icon();      // temporary.png
GdkPixbuf* clean_icon();          // file.png, a pixbuf of its own
GdkPixbuf* notchecked_icon();     // not-checked.png
GdkPixbuf* archive_icon();        // archive.png
GdkPixbuf* infections_icon();     // infected.png
GdkPixbuf* suspicious_icon();     // suspicious.png
GdkPixbuf* threats_icon();        // threat.png

// The badge background for a text of n bytes: up to 2 round, 3 medium, 4 long, more
// double-long.
GdkPixbuf* notify_area(unsigned n);

// Frame sets in the sorted order of glob(3) (by name, not by frame number).
std::vector<GdkPixbuf*> updater_tray_pixbufs();  // tray-updating-*.png
std::vector<GdkPixbuf*> updater_pixbufs();       // update_48_*.png
std::vector<GdkPixbuf*> scanning_pixbufs();      // scan_128_*.png

// The icon of a report entry by its classification: the entry type and, for threats,
// the virus type (the values of report::entry_type_t and report::entry_virus_type_t).
GdkPixbuf* entry_icon(int entry_type, int virus_type);

template <class EntryInfo>
GdkPixbuf* entry_type_icon(const EntryInfo& info) {
  return entry_icon(int(info.type), int(info.virus));
}

// The cache behind the accessors: one slot per accessor and per frame set, each filled
// once. The accessors use the process-wide store over the installed directory, which
// is never destroyed; another store (over a test directory) releases its pixbufs.
class store_t {
public:
  enum picture_t {
    tray,
    tray_warning,
    archive_threat,
    restore,
    restore_to,
    remove,
    cure,
    move_to_quarantine,
    automatic,
    manual,
    lupa,
    lupa_warn,
    password,
    cured_shield,
    info_shield,
    warning_shield,
    scanner,
    guard,
    dir,
    file,
    temp_file,
    clean,
    notchecked,
    archive,
    infections,
    suspicious,
    threats,
    picture_count
  };
  enum frames_t { updater_tray_frames, updater_frames, scanning_frames, frames_count };

  explicit store_t(const std::string& directory);
  ~store_t();
  store_t(const store_t&) = delete;
  store_t& operator=(const store_t&) = delete;

  // Logs "<file> not found" at error on every call that finds the slot empty.
  GdkPixbuf* get(picture_t picture);
  // Missing backgrounds give null without a log line.
  GdkPixbuf* notify_area(unsigned n);
  // A frame that cannot be loaded is left out and logged at alert.
  std::vector<GdkPixbuf*> frames(frames_t set);

  static const char* file_name(picture_t picture);
  static const char* frames_pattern(frames_t set);

  // The store over the installed directory.
  static store_t& installed();

  class impl;

private:
  std::unique_ptr<impl> impl_;
};

}  // namespace zu_pictures
