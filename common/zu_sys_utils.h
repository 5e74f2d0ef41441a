#pragma once

#include <pthread.h>

#include <string>

namespace zu_utils {

// Sends `signal` to `pid`: 0 on success, -1 with errno on failure; never throws.
// A pid of 0 or below is never signalled (it would reach a whole process group or
// every process): -1 with errno ESRCH.
int kill(int pid, int signal);

// Whether call-stack traces are wanted (the panel's --backtrace option); start-up
// sets it from the settings.
void set_backtrace_wanted(bool wanted);

// "TRACE: " and the function of each frame from the outermost inwards, each followed
// by "(): ", the three innermost left out, then "\n"; empty when traces are not
// wanted or the symbols cannot be had.
std::string backtrace();

// Starts a detached thread running function(argument) and gives its id; `name` is a
// label kept by the caller. Throws zu::zu_error_t when the thread cannot be made.
pthread_t _thread_for_func(void* (*function)(void*), void* argument, const char* name);

// Blocks the calling thread for that many milliseconds.
void sleep_msec(long long milliseconds);

// Runs the command through zu::zu_system with an empty input and gives its result.
int run_as_root(const std::string& command, const std::string&);

// The past-tense description of a file action word; unknown words come back unchanged.
std::string get_action_description(const std::string& action);

}  // namespace zu_utils
