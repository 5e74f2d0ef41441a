/*
 * Thread entry that serves the panel's command socket while holding sync_server_exit, so code that
 * takes that mutex waits until the server has ended.
 */
#include "zulan/command_server.h"

#include "common/guarded.h"
#include "common/zu_conf.h"
#include "common/zu_log.h"
#include "common/zu_mutex.h"
#include "common/zu_signals.h"
#include "zulan/server.h"
#include "zulan/zu_main.h"
#include "zulan/zu_singer.h"

#include <exception>

namespace zu {

namespace {

pthread_mutex_t server_exit_mutex = PTHREAD_MUTEX_INITIALIZER;
mutex_wrapper_t sync_server_exit(server_exit_mutex);

}  // namespace

void* run_command_server(void* data) {
  guarded("command server", level_error, [data] {
    mutex_block_t lock(sync_server_exit, "sync_server_exit", __FILE__, __LINE__);
    signals::block_all();
    zu_main_t& application = *static_cast<zu_main_t*>(data);
    // The server is declared after the lock, so it is destroyed first and the lock is released
    // only afterwards.
    dazuko::server_t<zu_main_t> server(application, application.conf()->zu_socket, 32);
  });
  return nullptr;
}

}  // namespace zu
