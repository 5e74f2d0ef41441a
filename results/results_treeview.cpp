#include "results/results_treeview.h"

#include "common/gsignals_holder.h"
#include "common/restored.h"
#include "common/tree_cell.h"
#include "common/zu_log.h"
#include "common/zu_pictures.h"
#include "common/zu_time.h"
#include "common/zu_translate.h"
#include "common/zu_tree_if.h"
#include "common/zu_utils.h"
#include "report_parser/report_parser.h"
#include "results/file_result.h"
#include "results/result_list.h"
#include "zulan/zu_globals.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/serialization/split_member.hpp>
#include <gtk/gtk.h>
#include <libintl.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>

namespace zu {

namespace detail {

// The stored form of the list: the top-level rows' records one after the other, with
// no count, so that single records can be appended to an open archive. Reading stops
// quietly at the first stream error, which is how the end of the data shows.
struct stored_results_t {
  results_treeview_t::impl* owner = nullptr;

  template <class Archive>
  void save(Archive& ar, const unsigned int /*version*/) const;
  template <class Archive>
  void load(Archive& ar, const unsigned int /*version*/);
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

}  // namespace detail
}  // namespace zu

BOOST_CLASS_VERSION(zu::detail::stored_results_t, 0)
BOOST_CLASS_TRACKING(zu::detail::stored_results_t, boost::serialization::track_never)

namespace zu {

namespace {

enum column_t {
  col_source,   // GdkPixbuf: who produced the result
  col_name,     // the result's path, or a member's name
  col_icon,     // GdkPixbuf of the entry's classification
  col_details,  // the entry's message and rest
  col_action,   // the Action cell; empty on a pending row
  col_time,     // the Time cell
  col_record,   // the row's stored file_result_t, null on member rows
  column_count
};

void log_at(level_t level, const std::string& text) {
  if (log_admits(level)) logger_t::default_logger_instance().log(level, text);
}

std::string cell_text(GtkTreeModel* model, GtkTreeIter* row, int column, bool* is_null = nullptr) {
  return tree_cell_text(model, row, column, is_null);
}

file_result_t* cell_record(GtkTreeModel* model, GtkTreeIter* row) {
  gpointer value = nullptr;
  gtk_tree_model_get(model, row, col_record, &value, -1);
  return static_cast<file_result_t*>(value);
}

std::string translated(const std::string& word) { return word.empty() ? word : tr()->tr(word); }

// The Action text of a result: the system's text for its error number when it has one.
std::string action_of(const file_result_t& result) {
  return result.error != 0 ? std::string(std::strerror(result.error)) : result.action;
}

}  // namespace

std::string clean_action_word(const std::string& word) {
  std::string text;
  text.reserve(word.size());
  for (char c : word)
    if (c != '-' && c != '!') text += c;
  boost::algorithm::trim(text);
  return text;
}

class results_treeview_t::impl : public zu_tree_if {
public:
  impl(GtkWidget* tree, GtkWidget* menu, const std::string& path);
  ~impl() override;

  void init_tree() override;
  void clear() override;

  GtkTreeIter add_row(const file_result_t& result, bool select);
  void add_new(const file_result_t& result, bool select);
  void add(const file_result_t& result);
  void clear_actions();
  void save();

  int number_of_notifies() const;
  std::vector<file_result_t> get_notifies() const;
  std::vector<file_result_t> get_selected() const;
  std::vector<const file_result_t*> top_level_records() const;
  void select_first_pending();

  GtkTreeModel* model() const { return GTK_TREE_MODEL(get_store()); }

  static gboolean filter(GtkTreeSelection*, GtkTreeModel* model, GtkTreePath* path, gboolean selected, gpointer);
  static void selection_changed(GtkTreeSelection* selection, gpointer data);
  static gboolean mouse_event(GtkWidget*, GdkEventButton* event, gpointer data);
  bool on_mouse(GdkEventButton* event);

  selection_signal_t selection_signal;

private:
  GtkTreeIter insert_node(const report::archive_t& node, const std::string& prefix, GtkTreeIter* parent);
  bool is_pending(GtkTreeIter* row) const;

  GtkWidget* menu_;
  std::string path_;
  // The rows' stored records; a row points at its own, which lives until the rows go.
  std::list<std::unique_ptr<file_result_t>> records_;
  detail::stored_results_t stored_;
  std::unique_ptr<restored_t<detail::stored_results_t>> file_;
  gsignals_holder_t signals_;
};

template <class Archive>
void detail::stored_results_t::save(Archive& ar, const unsigned int) const {
  for (const file_result_t* record : owner->top_level_records()) ar & *record;
}

template <class Archive>
void detail::stored_results_t::load(Archive& ar, const unsigned int) {
  load_result_list(ar, [this](const file_result_t& record) { owner->add_row(record, false); });
}

results_treeview_t::impl::impl(GtkWidget* tree, GtkWidget* menu, const std::string& path)
    : zu_tree_if(GTK_TREE_VIEW(tree)), menu_(menu), path_(path) {
  stored_.owner = this;
  file_.reset(new restored_t<detail::stored_results_t>(&stored_, path, false));
  init_tree();
  signals_.connect(tree, "button-press-event", &impl::mouse_event, this);
  signals_.connect(tree, "button-release-event", &impl::mouse_event, this);
  try {
    file_->load();
  } catch (const std::exception& e) {
    log_at(level_alert, "invalid " + path_ + ":" + e.what());
  }
  select_first_pending();
}

results_treeview_t::impl::~impl() {
  // The view may outlive this object: its rows must not point at our records any more.
  if (store != nullptr) {
    gtk_tree_store_clear(store);
    g_object_unref(store);
    store = nullptr;
  }
}

void results_treeview_t::impl::init_tree() {
  if (store != nullptr) {
    clear();
    return;
  }
  store = gtk_tree_store_new(column_count, GDK_TYPE_PIXBUF, G_TYPE_STRING, GDK_TYPE_PIXBUF, G_TYPE_STRING,
                             G_TYPE_STRING, G_TYPE_STRING, G_TYPE_POINTER);
  // Our reference keeps the store while the view may already be gone.
  gtk_tree_view_set_model(get_tree(), GTK_TREE_MODEL(store));
  gtk_tree_view_set_rules_hint(get_tree(), TRUE);

  GtkTreeViewColumn* file = add_column(gettext("File"), true);
  add_pixbuf_attribute(file, col_source, PANGO_ELLIPSIZE_NONE);
  add_text_attribute(file, col_name, PANGO_ELLIPSIZE_MIDDLE);
  gtk_tree_view_column_set_min_width(file, 200);
  gtk_tree_view_column_set_sort_column_id(file, col_name);

  GtkTreeViewColumn* details = add_column(gettext("Details"), true);
  add_pixbuf_attribute(details, col_icon, PANGO_ELLIPSIZE_NONE);
  add_text_attribute(details, col_details, PANGO_ELLIPSIZE_NONE);
  gtk_tree_view_column_set_sort_column_id(details, col_details);

  GtkTreeViewColumn* action = add_column(gettext("Action"), true);
  add_text_attribute(action, col_action, PANGO_ELLIPSIZE_NONE);
  gtk_tree_view_column_set_sort_column_id(action, col_action);

  GtkTreeViewColumn* time = add_column(gettext("Time"), true);
  add_text_attribute(time, col_time, PANGO_ELLIPSIZE_NONE);
  gtk_tree_view_column_set_sort_column_id(time, col_time);

  GtkTreeSelection* selection = gtk_tree_view_get_selection(get_tree());
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
  signals_.connect(selection, "changed", &impl::selection_changed, this);
  gtk_tree_selection_set_select_function(selection, &impl::filter, this, nullptr);
}

void results_treeview_t::impl::clear() {
  zu_tree_if::clear();
  records_.clear();
  save();
}

void results_treeview_t::impl::clear_actions() {
  // Every top-level row goes, pending ones included; member rows go with them.
  clear();
}

void results_treeview_t::impl::save() { file_->save(); }

GtkTreeIter results_treeview_t::impl::insert_node(const report::archive_t& node, const std::string& prefix,
                                                  GtkTreeIter* parent) {
  GtkTreeIter row;
  gtk_tree_store_append(store, &row, parent);
  const report::entry_t& entry = node.entry;

  std::string name;
  const std::string lead = prefix + "/";
  if (entry.path.compare(0, lead.size(), lead) == 0)
    name = entry.path.substr(lead.size());
  else
    name = zu_utils::base_name(entry.path);

  GdkPixbuf* icon = zu_pictures::entry_type_icon(entry.info);
  const std::string action = clean_action_word(entry.action_text);
  std::string details = translated(clean_action_word(entry.message)) + " " + entry.rest;
  if (!node.items.empty() && node.find_if(report::find_entry_type(report::entry_virus))) {
    details += std::string(" - ") + gettext("threat detected");
    icon = zu_pictures::archive_threat();
  }
  gtk_tree_store_set(store, &row, col_name, name.c_str(), col_icon, icon, col_details, details.c_str(), -1);
  if (entry.info.type == report::entry_action)
    gtk_tree_store_set(store, &row, col_action, translated(action).c_str(), -1);

  for (const report::archive_t& item : node.items) insert_node(item, entry.path, &row);
  return row;
}

GtkTreeIter results_treeview_t::impl::add_row(const file_result_t& result, bool select) {
  records_.emplace_back(new file_result_t(result));
  file_result_t* stored = records_.back().get();
  std::string word = action_of(result);

  GtkTreeIter row;
  std::vector<report::entry_t> entries;
  if (!result.report.empty()) report::parse_report(entries, result.report);
  if (entries.empty()) {
    // No report, or one in which no line could be read: a row without members.
    gtk_tree_store_append(store, &row, nullptr);
  } else {
    const report::entry_t& first = entries.front();
    log_at(level_verbose, first.path + ":" + first.message + ":" + first.action_text + ":" + first.rest);
    report::archive_t root;
    report::fill_archive(root, entries);
    log_at(level_debug, "add to results '" + result.path + "'");
    row = insert_node(root, "", nullptr);
    if (word.empty()) word = first.action_text;
  }

  const std::string time =
      zu_utils::get_format_local_time("%Y/%m/%d %H:%M:%S ", std::max(result.time, result.time2));
  word = clean_action_word(word);

  GdkPixbuf* source = nullptr;
  if (result.event_src == file_result_t::event_src_scanner)
    source = zu_pictures::scanner_icon();
  else if (result.event_src == file_result_t::event_src_guard)
    source = zu_pictures::guard_icon();
  else
    log_at(level_alert, "unknon source type");

  gtk_tree_store_set(store, &row, col_name, result.path.c_str(), col_time, time.c_str(), col_action,
                     translated(word).c_str(), col_record, stored, -1);
  if (source != nullptr) gtk_tree_store_set(store, &row, col_source, source, -1);

  file_->append(*stored);
  if (select) select_first_pending();
  return row;
}

void results_treeview_t::impl::add_new(const file_result_t& result, bool select) {
  GtkTreeIter first;
  const bool had_first = gtk_tree_model_get_iter_first(model(), &first);
  GtkTreeIter row = add_row(result, select);
  // A sorted store keeps its own order; the newest row then goes where the sort puts it.
  gint sort_column = 0;
  GtkSortType order;
  const bool sorted = gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(store), &sort_column, &order);
  if (had_first && !sorted) gtk_tree_store_move_before(store, &row, &first);
}

void results_treeview_t::impl::add(const file_result_t& result) {
  log_at(level_debug, "search name '" + result.path + "'");
  GtkTreeIter row;
  bool found = false;
  for (bool more = gtk_tree_model_get_iter_first(model(), &row); more;
       more = gtk_tree_model_iter_next(model(), &row)) {
    if (cell_text(model(), &row, col_name) == result.path) {
      found = true;
      break;
    }
  }
  if (found) {
    std::string text = action_of(result);
    if (text == "report") text.clear();  // the row waits for a decision again
    gtk_tree_store_set(store, &row, col_action, translated(clean_action_word(text)).c_str(), -1);
    // The stored record follows the cell, so a restart shows the same action.
    if (file_result_t* stored = cell_record(model(), &row)) {
      stored->action = result.action == "report" ? std::string() : result.action;
      stored->error = result.error;
    }
    save();
  } else {
    add_row(result, true);
  }
  select_first_pending();
}

bool results_treeview_t::impl::is_pending(GtkTreeIter* row) const {
  return cell_text(model(), row, col_action).empty();
}

int results_treeview_t::impl::number_of_notifies() const {
  struct counter_t {
    int count = 0;
    static gboolean visit(GtkTreeModel* model, GtkTreePath* path, GtkTreeIter* row, gpointer data) {
      bool no_name = false;
      cell_text(model, row, col_name, &no_name);
      if (!no_name && gtk_tree_path_get_depth(path) == 1 && cell_text(model, row, col_action).empty())
        ++static_cast<counter_t*>(data)->count;
      return FALSE;
    }
  } counter;
  gtk_tree_model_foreach(model(), &counter_t::visit, &counter);
  return counter.count;
}

std::vector<const file_result_t*> results_treeview_t::impl::top_level_records() const {
  std::vector<const file_result_t*> records;
  if (store == nullptr) return records;
  GtkTreeIter row;
  for (bool more = gtk_tree_model_get_iter_first(model(), &row); more;
       more = gtk_tree_model_iter_next(model(), &row))
    if (const file_result_t* record = cell_record(model(), &row)) records.push_back(record);
  return records;
}

std::vector<file_result_t> results_treeview_t::impl::get_notifies() const {
  std::vector<file_result_t> notifies;
  GtkTreeIter row;
  for (bool more = gtk_tree_model_get_iter_first(model(), &row); more;
       more = gtk_tree_model_iter_next(model(), &row)) {
    const file_result_t* record = cell_record(model(), &row);
    if (record == nullptr) continue;
    if (is_pending(&row) || record->action == "error" || record->action == "contains an error")
      notifies.push_back(*record);
  }
  return notifies;
}

std::vector<file_result_t> results_treeview_t::impl::get_selected() const {
  std::vector<file_result_t> selected;
  GtkTreeModel* m = nullptr;
  GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(get_tree()), &m);
  for (GList* item = rows; item != nullptr; item = item->next) {
    GtkTreePath* path = static_cast<GtkTreePath*>(item->data);
    GtkTreeIter row;
    const bool found = gtk_tree_model_get_iter(m, &row, path);
    gtk_tree_path_free(path);
    if (!found) continue;
    if (const file_result_t* record = cell_record(m, &row))
      selected.push_back(*record);
    else
      log_at(level_alert, "xm, stored file result is NULL");
  }
  g_list_free(rows);
  return selected;
}

void results_treeview_t::impl::select_first_pending() {
  GtkTreeIter row;
  for (bool more = gtk_tree_model_get_iter_first(model(), &row); more;
       more = gtk_tree_model_iter_next(model(), &row)) {
    if (is_pending(&row)) {
      GtkTreeSelection* selection = gtk_tree_view_get_selection(get_tree());
      gtk_tree_selection_unselect_all(selection);
      gtk_tree_selection_select_iter(selection, &row);
      return;
    }
  }
}

gboolean results_treeview_t::impl::filter(GtkTreeSelection*, GtkTreeModel* model, GtkTreePath* path,
                                          gboolean selected, gpointer) {
  GtkTreeIter row;
  if (!gtk_tree_model_get_iter(model, &row, path)) return FALSE;
  // Member rows can be unselected but never selected.
  if (gtk_tree_path_get_depth(path) > 1) return selected;
  // A row that already carries an action has nothing left to decide.
  if (!selected && !cell_text(model, &row, col_action).empty()) return FALSE;
  return TRUE;
}

void results_treeview_t::impl::selection_changed(GtkTreeSelection* selection, gpointer data) {
  try {
    static_cast<impl*>(data)->selection_signal(gtk_tree_selection_count_selected_rows(selection) > 0);
  } catch (const std::exception& e) {
    log_at(level_alert, e.what());
  } catch (...) {
    log_at(level_alert, "results list: unknown exception");
  }
}

gboolean results_treeview_t::impl::mouse_event(GtkWidget*, GdkEventButton* event, gpointer data) {
  try {
    return static_cast<impl*>(data)->on_mouse(event) ? TRUE : FALSE;
  } catch (const std::exception& e) {
    log_at(level_alert, e.what());
  } catch (...) {
    log_at(level_alert, "results list: unknown exception");
  }
  return FALSE;
}

bool results_treeview_t::impl::on_mouse(GdkEventButton* event) {
  if (event->button != 3) return false;
  GtkTreePath* path = nullptr;
  if (!gtk_tree_view_get_path_at_pos(get_tree(), gint(event->x), gint(event->y), &path, nullptr, nullptr,
                                     nullptr))
    return false;
  std::unique_ptr<GtkTreePath, void (*)(GtkTreePath*)> held(path, &gtk_tree_path_free);
  if (gtk_tree_path_get_depth(path) > 1) return true;
  const bool selected = gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(get_tree()), path);
  if (event->type == GDK_BUTTON_RELEASE) {
    if (selected && menu_ != nullptr)
      gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, nullptr, nullptr, event->button, event->time);
    return true;
  }
  // A right click on a selected row keeps the whole selection for the menu.
  return selected;
}

results_treeview_t::results_treeview_t(GtkWidget* tree, GtkWidget* menu, const std::string& path)
    : impl_(new impl(tree, menu, path)), selection_signal(impl_->selection_signal) {}

results_treeview_t::~results_treeview_t() = default;

void results_treeview_t::add_new(const file_result_t& result, bool select) { impl_->add_new(result, select); }
void results_treeview_t::add(const file_result_t& result) { impl_->add(result); }
void results_treeview_t::clear_actions() { impl_->clear_actions(); }
void results_treeview_t::clear() { impl_->clear(); }
int results_treeview_t::number_of_notifies() const { return impl_->number_of_notifies(); }
std::vector<file_result_t> results_treeview_t::get_notifies() const { return impl_->get_notifies(); }
std::vector<file_result_t> results_treeview_t::get_selected() const { return impl_->get_selected(); }

}  // namespace zu
