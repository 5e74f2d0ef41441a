#include "results/results_treeview.h"

#include "common/glib_ptr.h"
#include "common/gsignals_holder.h"
#include "common/guarded.h"
#include "common/gtk_ptr.h"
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
#include "results/result_list_reader.h"
#include "zulan/zu_globals.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/serialization/split_member.hpp>
#include <gtk/gtk.h>
#include <libintl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace zu {

namespace detail {

// A top-level row's record: the stored result, and whether the row waits for the
// user's decision (its Action cell is then empty, and only such rows can be selected).
struct row_record_t {
  row_record_t() = default;
  explicit row_record_t(const file_result_t& r) : result(r) {}

  file_result_t result;
  bool pending = false;
};

// The stored form of the list: the top-level rows' records one after the other, with
// no count, so that single records can be appended to an open archive. The view reads
// it back itself, a slice at a time (list_loader_t).
struct stored_results_t {
  results_treeview_t::impl* owner = nullptr;

  template <class Archive>
  void save(Archive& ar, const unsigned int /*version*/) const;
  template <class Archive>
  void load(Archive&, const unsigned int) {}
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
  col_record,   // the row's detail::row_record_t, null on member rows
  column_count
};

std::string cell_text(GtkTreeModel* model, GtkTreeIter* row, int column, bool* is_null = nullptr) {
  return tree_cell_text(model, row, column, is_null);
}

detail::row_record_t* cell_record(GtkTreeModel* model, GtkTreeIter* row) {
  gpointer value = nullptr;
  gtk_tree_model_get(model, row, col_record, &value, -1);
  return static_cast<detail::row_record_t*>(value);
}

std::string translated(const std::string& word) { return word.empty() ? word : tr()->tr(word); }

// The Action text of a result: the system's text for its error number when it has one.
std::string action_of(const file_result_t& result) {
  return result.error != 0 ? std::string(std::strerror(result.error)) : result.action;
}

// The word a top-level row shows before translation: the action text, else that of
// the report's first entry (`entries` the report's, or null to parse it here); empty
// for a row that waits for a decision.
std::string action_word(const file_result_t& result, const std::vector<report::entry_t>* entries) {
  std::string word = action_of(result);
  if (word.empty() && !result.report.empty()) {
    std::vector<report::entry_t> parsed;
    if (entries == nullptr) {
      report::parse_report(parsed, result.report);
      entries = &parsed;
    }
    if (!entries->empty()) word = entries->front().action_text;
  }
  return clean_action_word(word);
}

// The cells of one row, given to the store in the step that inserts the row: each
// step that changes a row makes the store work out the row's path and tell the view.
class row_values_t {
public:
  row_values_t() = default;
  row_values_t(const row_values_t&) = delete;
  row_values_t& operator=(const row_values_t&) = delete;
  ~row_values_t() {
    for (GValue& v : values_) g_value_unset(&v);
  }

  void text(int column, const std::string& value) { g_value_set_string(slot(column, G_TYPE_STRING), value.c_str()); }
  // No picture leaves the cell unset.
  void pixbuf(int column, GdkPixbuf* value) {
    if (value != nullptr) g_value_set_object(slot(column, GDK_TYPE_PIXBUF), value);
  }
  void pointer(int column, gpointer value) { g_value_set_pointer(slot(column, G_TYPE_POINTER), value); }
  // The other's cells replace these.
  void take(const row_values_t& other) {
    for (std::size_t i = 0; i < other.columns_.size(); ++i) {
      GValue* value = slot(other.columns_[i], G_VALUE_TYPE(&other.values_[i]));
      g_value_copy(&other.values_[i], value);
    }
  }
  void insert(GtkTreeStore* store, GtkTreeIter* row, GtkTreeIter* parent, int position) {
    gtk_tree_store_insert_with_valuesv(store, row, parent, position, columns_.data(), values_.data(),
                                       static_cast<gint>(values_.size()));
  }

private:
  GValue* slot(int column, GType type) {
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (columns_[i] == column) {
        g_value_unset(&values_[i]);
        return g_value_init(&values_[i], type);
      }
    columns_.push_back(column);
    values_.push_back(GValue());
    std::memset(&values_.back(), 0, sizeof(GValue));
    return g_value_init(&values_.back(), type);
  }

  // A GValue is a plain struct: the vector may move it as it grows.
  std::vector<gint> columns_;
  std::vector<GValue> values_;
};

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

  // A row for the result, at the bottom, or at the top with `at_top`.
  GtkTreeIter add_row(std::unique_ptr<detail::row_record_t> record, bool select, bool at_top = false);
  void add_new(const file_result_t& result, bool select);
  void add(const file_result_t& result);
  void clear_actions();
  void save();

  int number_of_notifies();
  std::vector<file_result_t> get_notifies() const;
  std::vector<file_result_t> get_selected() const;
  std::vector<const file_result_t*> top_level_records() const;
  void select_first_pending();
  void select_row(GtkTreeIter* row);

  GtkTreeModel* model() const { return GTK_TREE_MODEL(get_store()); }

  // Reads the rest of the list file at once; operations that change or read the rows
  // in order call it first, so that they see the list as it was stored.
  void finish_load();

  static gboolean filter(GtkTreeSelection*, GtkTreeModel* model, GtkTreePath* path, gboolean selected, gpointer);
  static void selection_changed(GtkTreeSelection* selection, gpointer data);
  static gboolean mouse_event(GtkWidget*, GdkEventButton* event, gpointer data);
  bool on_mouse(GdkEventButton* event);

  selection_signal_t selection_signal;

private:
  struct list_loader_t;

  GtkTreeIter insert_node(const report::archive_t& node, const std::string& prefix, GtkTreeIter* parent, bool at_top,
                          const row_values_t* over);
  bool is_pending(GtkTreeIter* row) const;
  void start_load();
  bool load_some(std::chrono::steady_clock::time_point until);
  void end_load();
  static gboolean load_slice(gpointer data);

  GtkWidget* menu_;
  std::string path_;
  // The rows' records; a row points at its own, which lives until the rows go.
  std::list<std::unique_ptr<detail::row_record_t>> records_;
  detail::stored_results_t stored_;
  std::unique_ptr<restored_t<detail::stored_results_t>> file_;
  std::unique_ptr<list_loader_t> loader_;
  // Top-level rows whose record is pending, kept as the records change: counting them
  // would visit every row.
  int pending_rows_ = 0;
  gsignals_holder_t signals_;
};

// The list file being read. A long list is read on an idle source, a few milliseconds
// at a time, so that the window stays live while it loads. A tree store finds a row's
// path by counting the row's elder siblings, and every insertion asks for it: rows
// added at the bottom one by one cost the whole list each. So all records are read
// first and then go in from the last to the first, each as the new top row. Meanwhile
// the store is kept from the view, which would otherwise follow every row (and, with
// some 65,000 rows shown, GTK 2.24's view stops giving the main loop's idle sources a
// turn); the view gets the whole store at the end in one step.
struct results_treeview_t::impl::list_loader_t {
  explicit list_loader_t(const std::string& path) : reader(path) {}

  result_list_reader_t reader;
  std::vector<std::unique_ptr<detail::row_record_t>> read;  // file order
  // Records read that will be pending rows, not yet shown.
  int waiting = 0;
  // The first pending row of the file: rows go in from the bottom, so the last seen.
  bool has_pending = false;
  GtkTreeIter first_pending;
  guint source = 0;
};

template <class Archive>
void detail::stored_results_t::save(Archive& ar, const unsigned int) const {
  for (const file_result_t* result : owner->top_level_records()) ar&* result;
}

results_treeview_t::impl::impl(GtkWidget* tree, GtkWidget* menu, const std::string& path)
    : zu_tree_if(GTK_TREE_VIEW(tree)), menu_(menu), path_(path) {
  stored_.owner = this;
  file_.reset(new restored_t<detail::stored_results_t>(&stored_, path, false));
  init_tree();
  signals_.connect(tree, "button-press-event", &impl::mouse_event, this);
  signals_.connect(tree, "button-release-event", &impl::mouse_event, this);
  start_load();
}

void results_treeview_t::impl::start_load() {
  loader_.reset(new list_loader_t(path_));
  const result_list_reader_t& reader = loader_->reader;
  if (reader.damaged()) log_at(level_alert, "invalid " + path_ + ":" + reader.failure());
  if (reader.done()) {
    end_load();
    return;
  }
  gtk_tree_view_set_model(get_tree(), nullptr);
  loader_->source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &impl::load_slice, this, nullptr);
}

// Reads records, then shows them, until the time given; true when the list is whole.
// A stream error is how the end of the data shows (or a record cut short: the rows
// before it stay); any other error is logged and ends the list where it stands.
bool results_treeview_t::impl::load_some(std::chrono::steady_clock::time_point until) {
  list_loader_t& l = *loader_;
  for (int n = 1; !l.reader.done(); ++n) {
    std::unique_ptr<detail::row_record_t> record(new detail::row_record_t);
    if (l.reader.next(record->result)) {
      if (action_word(record->result, nullptr).empty()) ++l.waiting;
      l.read.push_back(std::move(record));
    } else if (l.reader.damaged()) {
      log_at(level_alert, "invalid " + path_ + ":" + l.reader.failure());
    }
    if (n % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
  }
  for (int n = 1; !l.read.empty(); ++n) {
    add_row(std::move(l.read.back()), false, true);
    l.read.pop_back();
    if (n % 32 == 0 && std::chrono::steady_clock::now() >= until) return false;
  }
  return true;
}

void results_treeview_t::impl::end_load() {
  bool const damaged = loader_ && loader_->reader.damaged();
  bool const has_pending = loader_ && loader_->has_pending;
  GtkTreeIter first_pending;
  if (has_pending) first_pending = loader_->first_pending;
  if (loader_ && loader_->source != 0) g_source_remove(loader_->source);
  loader_.reset();
  if (gtk_tree_view_get_model(get_tree()) != GTK_TREE_MODEL(store.get()))
    gtk_tree_view_set_model(get_tree(), GTK_TREE_MODEL(store.get()));
  // Only now may the rows be written back.
  file_->set_loaded(damaged);
  if (has_pending) select_row(&first_pending);
}

void results_treeview_t::impl::finish_load() {
  if (!loader_) return;
  load_some(std::chrono::steady_clock::time_point::max());
  end_load();
}

gboolean results_treeview_t::impl::load_slice(gpointer data) {
  impl* self = static_cast<impl*>(data);
  bool more = false;
  // A slice short enough that input and redraws between slices are not held up. A
  // failure ends the list where it stands, as the end of the data does.
  guarded("results list",
          [self, &more] { more = !self->load_some(std::chrono::steady_clock::now() + std::chrono::milliseconds(8)); });
  if (more) return TRUE;
  self->loader_->source = 0;
  guarded("results list", [self] { self->end_load(); });
  return FALSE;
}

results_treeview_t::impl::~impl() {
  if (loader_ && loader_->source != 0) g_source_remove(loader_->source);
  // The view may outlive this object: its rows must not point at our records, which go
  // before the base empties the store.
  zu_tree_if::clear();
}

void results_treeview_t::impl::init_tree() {
  if (store != nullptr) {
    clear();
    return;
  }
  store.reset(gtk_tree_store_new(column_count, GDK_TYPE_PIXBUF, G_TYPE_STRING, GDK_TYPE_PIXBUF, G_TYPE_STRING,
                                 G_TYPE_STRING, G_TYPE_STRING, G_TYPE_POINTER));
  gtk_tree_view_set_model(get_tree(), GTK_TREE_MODEL(store.get()));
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
  pending_rows_ = 0;
  save();
}

void results_treeview_t::impl::clear_actions() {
  // Every top-level row goes, pending ones included; member rows go with them.
  clear();
}

void results_treeview_t::impl::save() { file_->save(); }

GtkTreeIter results_treeview_t::impl::insert_node(const report::archive_t& node, const std::string& prefix,
                                                  GtkTreeIter* parent, bool at_top, const row_values_t* over) {
  const report::entry_t& entry = node.entry;

  std::string name;
  const std::string lead = prefix + "/";
  if (entry.path.compare(0, lead.size(), lead) == 0)
    name = entry.path.substr(lead.size());
  else
    name = zu_utils::base_name(entry.path);

  GdkPixbuf* icon = zu_pictures::entry_type_icon(entry.info);
  std::string details = translated(clean_action_word(entry.message)) + " " + entry.rest;
  if (!node.items.empty() && node.find_if(report::find_entry_type(report::entry_virus))) {
    details += std::string(" - ") + gettext("threat detected");
    icon = zu_pictures::archive_threat();
  }
  row_values_t values;
  values.text(col_name, name);
  values.pixbuf(col_icon, icon);
  values.text(col_details, details);
  if (entry.info.type == report::entry_action)
    values.text(col_action, translated(clean_action_word(entry.action_text)));
  if (over != nullptr) values.take(*over);
  GtkTreeIter row;
  values.insert(store.get(), &row, parent, at_top ? 0 : -1);

  // Members go in from the last, each as the first child: a row's path is then found
  // without counting its elder siblings.
  for (auto item = node.items.rbegin(); item != node.items.rend(); ++item)
    insert_node(*item, entry.path, &row, true, nullptr);
  return row;
}

GtkTreeIter results_treeview_t::impl::add_row(std::unique_ptr<detail::row_record_t> record, bool select, bool at_top) {
  records_.push_back(std::move(record));
  detail::row_record_t* stored = records_.back().get();
  const file_result_t& result = stored->result;

  std::vector<report::entry_t> entries;
  if (!result.report.empty()) report::parse_report(entries, result.report);
  std::string const word = action_word(result, &entries);
  const std::string time = zu_utils::get_format_local_time("%Y/%m/%d %H:%M:%S ", std::max(result.time, result.time2));

  GdkPixbuf* source = nullptr;
  if (result.event_src == file_result_t::event_src_scanner)
    source = zu_pictures::scanner_icon();
  else if (result.event_src == file_result_t::event_src_guard)
    source = zu_pictures::guard_icon();
  else
    log_at(level_alert, "unknon source type");

  std::string const shown = translated(word);
  // The top-level cells; on a row with members they replace what the report's first
  // entry gives (its name, its action).
  row_values_t top;
  top.pixbuf(col_source, source);
  top.text(col_name, result.path);
  top.text(col_action, shown);
  top.text(col_time, time);
  top.pointer(col_record, stored);

  GtkTreeIter row;
  if (entries.empty()) {
    // No report, or one in which no line could be read: a row without members.
    top.insert(store.get(), &row, nullptr, at_top ? 0 : -1);
  } else {
    const report::entry_t& first = entries.front();
    if (log_admits(level_verbose))
      log_at(level_verbose, first.path + ":" + first.message + ":" + first.action_text + ":" + first.rest);
    report::archive_t root;
    report::fill_archive(root, entries);
    if (log_admits(level_debug)) log_at(level_debug, "add to results '" + result.path + "'");
    row = insert_node(root, "", nullptr, at_top, &top);
  }
  stored->pending = shown.empty();
  if (stored->pending) {
    ++pending_rows_;
    if (loader_) {
      --loader_->waiting;
      loader_->has_pending = true;
      loader_->first_pending = row;
    }
  }

  file_->append(result);
  if (select) select_first_pending();
  return row;
}

void results_treeview_t::impl::add_new(const file_result_t& result, bool select) {
  GtkTreeIter first;
  const bool had_first = gtk_tree_model_get_iter_first(model(), &first);
  GtkTreeIter row = add_row(std::unique_ptr<detail::row_record_t>(new detail::row_record_t(result)), select);
  // A sorted store keeps its own order; the newest row then goes where the sort puts it.
  gint sort_column = 0;
  GtkSortType order;
  const bool sorted = gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(store.get()), &sort_column, &order);
  if (had_first && !sorted) gtk_tree_store_move_before(store.get(), &row, &first);
}

void results_treeview_t::impl::add(const file_result_t& result) {
  log_at(level_debug, "search name '" + result.path + "'");
  GtkTreeIter row;
  bool found = false;
  for (bool more = gtk_tree_model_get_iter_first(model(), &row); more; more = gtk_tree_model_iter_next(model(), &row)) {
    if (cell_text(model(), &row, col_name) == result.path) {
      found = true;
      break;
    }
  }
  if (found) {
    std::string text = action_of(result);
    if (text == "report") text.clear();  // the row waits for a decision again
    std::string const shown = translated(clean_action_word(text));
    // The record follows the cell, so a restart shows the same action.
    if (detail::row_record_t* stored = cell_record(model(), &row)) {
      pending_rows_ += (shown.empty() ? 1 : 0) - (stored->pending ? 1 : 0);
      stored->pending = shown.empty();
      stored->result.action = result.action == "report" ? std::string() : result.action;
      stored->result.error = result.error;
    }
    gtk_tree_store_set(store.get(), &row, col_action, shown.c_str(), -1);
    save();
  } else {
    add_row(std::unique_ptr<detail::row_record_t>(new detail::row_record_t(result)), true);
  }
  select_first_pending();
}

bool results_treeview_t::impl::is_pending(GtkTreeIter* row) const {
  const detail::row_record_t* record = cell_record(model(), row);
  return record != nullptr && record->pending;
}

int results_treeview_t::impl::number_of_notifies() {
  if (!loader_) return pending_rows_;
  // Callers decide on the count: the records not read yet are read now (the rows
  // still go in a slice at a time).
  if (!loader_->reader.done()) {
    std::chrono::steady_clock::time_point const now = std::chrono::steady_clock::now();
    while (!load_some(now) && !loader_->reader.done()) {}
  }
  return pending_rows_ + loader_->waiting;
}

std::vector<const file_result_t*> results_treeview_t::impl::top_level_records() const {
  std::vector<const file_result_t*> records;
  if (store == nullptr) return records;
  GtkTreeIter row;
  for (bool more = gtk_tree_model_get_iter_first(model(), &row); more; more = gtk_tree_model_iter_next(model(), &row))
    if (const detail::row_record_t* record = cell_record(model(), &row)) records.push_back(&record->result);
  return records;
}

std::vector<file_result_t> results_treeview_t::impl::get_notifies() const {
  std::vector<file_result_t> notifies;
  GtkTreeIter row;
  for (bool more = gtk_tree_model_get_iter_first(model(), &row); more; more = gtk_tree_model_iter_next(model(), &row)) {
    const detail::row_record_t* record = cell_record(model(), &row);
    if (record == nullptr) continue;
    const std::string& action = record->result.action;
    if (record->pending || action == "error" || action == "contains an error") notifies.push_back(record->result);
  }
  return notifies;
}

std::vector<file_result_t> results_treeview_t::impl::get_selected() const {
  std::vector<file_result_t> selected;
  GtkTreeModel* m = nullptr;
  const selected_rows_ptr rows = selected_rows(get_tree(), &m);
  for (GList* item = rows.get(); item != nullptr; item = item->next) {
    GtkTreeIter row;
    if (!gtk_tree_model_get_iter(m, &row, static_cast<GtkTreePath*>(item->data))) continue;
    if (const detail::row_record_t* record = cell_record(m, &row))
      selected.push_back(record->result);
    else
      log_at(level_alert, "xm, stored file result is NULL");
  }
  return selected;
}

void results_treeview_t::impl::select_first_pending() {
  GtkTreeIter row;
  for (bool more = gtk_tree_model_get_iter_first(model(), &row); more; more = gtk_tree_model_iter_next(model(), &row)) {
    if (is_pending(&row)) {
      select_row(&row);
      return;
    }
  }
}

void results_treeview_t::impl::select_row(GtkTreeIter* row) {
  GtkTreeSelection* selection = gtk_tree_view_get_selection(get_tree());
  gtk_tree_selection_unselect_all(selection);
  gtk_tree_selection_select_iter(selection, row);
}

gboolean results_treeview_t::impl::filter(GtkTreeSelection*, GtkTreeModel* model, GtkTreePath* path, gboolean selected,
                                          gpointer) {
  GtkTreeIter row;
  if (!gtk_tree_model_get_iter(model, &row, path)) return FALSE;
  // Member rows can be unselected but never selected.
  if (gtk_tree_path_get_depth(path) > 1) return selected;
  // A row that already carries an action has nothing left to decide.
  const detail::row_record_t* record = cell_record(model, &row);
  if (!selected && (record == nullptr || !record->pending)) return FALSE;
  return TRUE;
}

void results_treeview_t::impl::selection_changed(GtkTreeSelection* selection, gpointer data) {
  guarded("results list/selection",
          [&] { static_cast<impl*>(data)->selection_signal(gtk_tree_selection_count_selected_rows(selection) > 0); });
}

gboolean results_treeview_t::impl::mouse_event(GtkWidget*, GdkEventButton* event, gpointer data) {
  gboolean handled = FALSE;
  guarded("results list/mouse", [&] { handled = static_cast<impl*>(data)->on_mouse(event) ? TRUE : FALSE; });
  return handled;
}

bool results_treeview_t::impl::on_mouse(GdkEventButton* event) {
  if (event->button != 3) return false;
  GtkTreePath* path = nullptr;
  if (!gtk_tree_view_get_path_at_pos(get_tree(), gint(event->x), gint(event->y), &path, nullptr, nullptr, nullptr))
    return false;
  const tree_path_ptr held(path);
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

void results_treeview_t::add_new(const file_result_t& result, bool select) {
  impl_->finish_load();
  impl_->add_new(result, select);
}
void results_treeview_t::add(const file_result_t& result) {
  impl_->finish_load();
  impl_->add(result);
}
void results_treeview_t::clear_actions() {
  impl_->finish_load();
  impl_->clear_actions();
}
void results_treeview_t::clear() {
  impl_->finish_load();
  impl_->clear();
}
int results_treeview_t::number_of_notifies() const { return impl_->number_of_notifies(); }
std::vector<file_result_t> results_treeview_t::get_notifies() const {
  impl_->finish_load();
  return impl_->get_notifies();
}
std::vector<file_result_t> results_treeview_t::get_selected() const { return impl_->get_selected(); }

}  // namespace zu
