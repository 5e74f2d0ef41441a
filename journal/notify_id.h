#pragma once

#include "zulan/notify_id.h"

namespace zu {
namespace notify {

// The English description of a kind as the sounds table shows it; "" for no kind.
const char* description(notify_id kind);

// Whether the kind pops up with the information look (else the warning look).
bool is_information(notify_id kind);

}  // namespace notify
}  // namespace zu
