/*
 * Records each appended display text in values_, so a row index maps back to its text. A read
 * untranslates the selected row's text into the stored word, and a write translates the word
 * before searching for its row.
 */
#include "common/combobox.h"

#include "common/zu_translate.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace zu {

combobox_t::combobox_t(GtkWidget* combo) : combo_(GTK_COMBO_BOX(combo)) {}

void combobox_t::append(const std::string& text) {
  gtk_combo_box_append_text(combo_, text.c_str());
  values_.push_back(text);
}

std::string combobox_t::get_active() const {
  int const index = gtk_combo_box_get_active(combo_);
  // A negative index means nothing is selected. An index past values_ belongs to a row added
  // without append.
  if (index < 0 || std::size_t(index) >= values_.size()) return std::string();
  return zu::tr()->untr(values_[index]);
}

void combobox_t::set_active(const std::string& word) {
  auto const found = std::find(values_.begin(), values_.end(), zu::tr()->tr(word));
  if (found != values_.end()) gtk_combo_box_set_active(combo_, int(found - values_.begin()));
}

}  // namespace zu
