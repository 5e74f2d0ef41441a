#pragma once

namespace zu {

class zu_main_t;

// The command server's thread body: holds "sync_server_exit" and blocks every
// signal for its life, then serves the panel's socket (the ZUSocket setting) until
// the listener fails. The argument is the zu_main_t.
void* run_command_server(void* application);

}  // namespace zu
