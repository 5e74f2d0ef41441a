#pragma once

namespace zu {
namespace signals {

// Blocks every signal in the calling thread, so that process-directed signals (SIGCHLD
// among them) go to the GTK thread. Worker threads call it first thing. Throws
// zu_error_t "pthread_sigmask failed" with the error text.
void block_all();

}  // namespace signals
}  // namespace zu
