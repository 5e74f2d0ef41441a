#include "journal/main_journal.h"

#include "common/glade_xml.h"
#include "common/gsignals_holder.h"
#include "common/guarded.h"
#include "common/journal_view.h"
#include "common/zu_dialogs.h"
#include "common/zu_glade_handlers.h"
#include "common/zu_log.h"
#include "common/zu_mutex.h"
#include "common/zu_sync.h"
#include "common/zu_translate.h"
#include "common/zu_utils.h"
#include "journal/journal_peers.h"
#include "journal/jr_notify.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/weak_ptr.hpp>

#include <gtk/gtk.h>
#include <libintl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zu {
namespace {

pthread_mutex_t sync_journal_mutex = PTHREAD_MUTEX_INITIALIZER;
// Serialises the GTK-thread halves of the writes; a write made from inside another on
// the same thread finds it held and is dropped instead of deadlocking.
mutex_wrapper_t sync_journal(sync_journal_mutex);

// The level word of an entry, in English: failures are errors, the other kinds that pop
// up as warnings are warnings. The list shows it translated, and the export writes what
// the list shows.
const char* journal_level(notify::notify_id kind) {
  if (kind == notify::errors) return "error";
  return notify::is_information(kind) ? "info" : "warning";
}

}  // namespace

class journal_t::impl : public boost::enable_shared_from_this<journal_t::impl> {
public:
  impl(const glade_xml_t* xml, boost::shared_ptr<journal_peers_if> peers)
      : peers_(std::move(peers)),
        window_(xml->get("window1")),
        notifier_(xml, peers_),
        view_(GTK_TREE_VIEW(xml->get("common_log"))) {
    view_.init_tree();
    signals_.connect(xml->get("export_button"), "clicked", &impl::export_button_clicked_callback, this);
    signals_.connect(xml->get("clear_button"), "clicked", &impl::clear_button_clicked_callback, this);
  }

  void write(const std::string& source, notify::notify_id kind, std::string text);
  void write_async(const std::string& source, notify::notify_id kind, std::string text);
  void export_button_clicked();
  void clear() { view_.clear(); }

  static void export_button_clicked_callback(GtkButton*, gpointer data) {
    guarded("journal/export", [data] { static_cast<impl*>(data)->export_button_clicked(); });
  }
  static void clear_button_clicked_callback(GtkButton*, gpointer data) {
    guarded("journal/clear", [data] { static_cast<impl*>(data)->clear(); });
  }

private:
  void write_error(const std::string& text) { write(gettext("Journal"), notify::errors, text); }

  boost::shared_ptr<journal_peers_if> peers_;
  GtkWidget* window_;
  jr_notify_t notifier_;
  journal_view_t view_;
  gsignals_holder_t signals_;
};

void journal_t::impl::write(const std::string& source, notify::notify_id kind, std::string text) {
  assert(kind >= 0 && kind < notify::number_of_the_sounds && "invalid notify type");
  std::string const shown_source = tr()->tr(source);
  boost::weak_ptr<impl> weak = shared_from_this();
  zu_sync_t(
      [weak, shown_source, kind, text] {
        if (boost::shared_ptr<impl> self = weak.lock()) self->write_async(shown_source, kind, text);
      },
      0);
}

void journal_t::impl::write_async(const std::string& source, notify::notify_id kind, std::string text) {
  try {
    boost::algorithm::trim(text);
    // Forwarded texts are a peer's bytes: GTK takes only UTF-8 (a text view stays empty
    // on anything else), so the windows get them made valid; the log keeps them as sent.
    std::string const shown_source = zu_utils::valid_utf8(source);
    std::string const shown = zu_utils::valid_utf8(text);
    mutex_block_t lock(sync_journal, "sync_journal", __FILE__, __LINE__);
    view_.append(shown_source, journal_level(kind), shown);
    log_at(level_verbose, "journal: " + source + ": " + text);
    jr_notify_t::notify_type const type =
        notify::is_information(kind) ? jr_notify_t::information : jr_notify_t::warning;
    if (peers_->notify_enabled() && peers_->shows_popup(kind)) {
      log_at(level_verbose, "notify: " + text);
      notifier_.notify(type, shown);
    }
    peers_->play_sound(kind);
    peers_->set_status_text(shown_source + ": " + shown);
  } catch (const mutex_trylock_except_t& e) {
    log_at(level_debug, std::string(gettext("is not a error: ")) + e.what());
  } catch (const std::exception& e) {
    log_at(level_verbose, e.what());
  } catch (...) {
    log_at(level_verbose, "unknown exception");
  }
}

void journal_t::impl::export_button_clicked() {
  std::string const path = zu_gtk_choose_path("", 1);
  if (path.empty()) return;
  // Followed through a link as well: the link's target is what would be overwritten.
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      !zu_utils::ask_dialog(gettext("Replace old journal file?"), true, GTK_WINDOW(window_)))
    return;
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    write_error(std::string(gettext("cannot export Journal to file")) + " - " + std::strerror(errno));
    return;
  }
  std::string const report = view_.get_report();
  bool written = std::fwrite(report.data(), 1, report.size(), file) == report.size();
  int error_number = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    error_number = errno;
  }
  // A full disk must not pass for a finished export.
  if (!written)
    write_error(std::string(gettext("cannot export Journal to file")) + " - " + std::strerror(error_number));
}

journal_t::journal_t(const glade_xml_t* xml, boost::shared_ptr<journal_peers_if> peers)
    : impl_(new impl(xml, std::move(peers))) {}

journal_t::~journal_t() = default;

void journal_t::write(const std::string& source, notify::notify_id kind, const std::string& text) {
  impl_->write(source, kind, text);
}

void journal_t::show(const std::string& source, notify::notify_id kind, const std::string& text) {
  impl_->write_async(tr()->tr(source), kind, text);
}

}  // namespace zu
