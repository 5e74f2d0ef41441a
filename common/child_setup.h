#pragma once

namespace zu {
namespace child {

// The steps of a freshly forked child before it execs. Both are async-signal-safe: the
// parent may have other threads, so the child may not lock or allocate.

// Default action for every signal, SIGINT and SIGQUIT ignored (a Ctrl-C meant for the
// panel's terminal does not end its children), every descriptor from 3 up closed except
// `keep_fd` (-1: none), then an empty signal mask. The dispositions change before the
// mask opens, so a signal pending in the parent never reaches a handler of the parent
// inside the child.
void reset_after_fork(int keep_fd) noexcept;

// Waits at the start semaphore set until the parent releases or removes it (the parent
// does so once the child's exit handler is registered). A signal does not end the wait.
void wait_at_semaphore(int set_id) noexcept;

}  // namespace child
}  // namespace zu
