/*
 * Blocks every blockable signal in the calling thread. pthread_sigmask returns its error number
 * instead of setting errno, so that value goes into zu_error_t.
 */
#include "common/zu_signals.h"

#include "common/zu_error.h"

#include <pthread.h>
#include <signal.h>

namespace zu {
namespace signals {

void block_all() {
  sigset_t all;
  sigfillset(&all);
  int const result = pthread_sigmask(SIG_BLOCK, &all, nullptr);
  if (result != 0) throw zu_error_t("", "pthread_sigmask failed", result);
}

}  // namespace signals
}  // namespace zu
