#pragma once

namespace zu {
namespace notify {

// The kinds of journal entry. The numbers are stored in the sounds setting, so they
// never change.
enum notify_id {
  important_message = 0,
  scanning_finished = 1,
  threats_detected = 2,
  check_failed = 3,
  update_required = 4,
  program_launched = 5,
  errors = 6,
  info = 7,
  number_of_the_sounds = 8  // not a kind: how many kinds there are
};

// The English description of a kind as the sounds table shows it; "" for no kind.
const char* description(notify_id kind);

// Whether the kind pops up with the information look (else the warning look).
bool is_information(notify_id kind);

}  // namespace notify
}  // namespace zu
