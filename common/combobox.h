#pragma once

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkComboBox GtkComboBox;

namespace zu {

// A text combo box of an interface file, filled with display texts and selected and
// read by the untranslated words that the settings files store. The combo box belongs
// to its window. GTK thread only.
class combobox_t {
public:
  explicit combobox_t(GtkWidget* combo);

  static boost::shared_ptr<combobox_t> create(GtkWidget* combo) {
    return boost::shared_ptr<combobox_t>(new combobox_t(combo));
  }
  template <class Iterator>
  static boost::shared_ptr<combobox_t> create(GtkWidget* combo, Iterator first, Iterator last) {
    boost::shared_ptr<combobox_t> box = create(combo);
    box->append_list(first, last);
    return box;
  }

  template <class Iterator>
  void append_list(Iterator first, Iterator last) {
    for (; first != last; ++first) append(*first);
  }
  // The caller passes the display text, already translated.
  void append(const std::string& text);

  // The untranslated word of the selected row; empty with no selection or a row that
  // was not appended here.
  std::string get_active() const;
  // Selects the first row showing the word's translation; an unknown word leaves the
  // selection as it was.
  void set_active(const std::string& word);

  const std::vector<std::string>& get_values() const { return values_; }
  GtkComboBox* get_cb() const { return combo_; }

private:
  GtkComboBox* combo_;
  std::vector<std::string> values_;
};

}  // namespace zu
