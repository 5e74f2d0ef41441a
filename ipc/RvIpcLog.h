#pragma once
#include "log/LogClass.h"

// The IPC library's logger, named "ipc". The IPC and base libraries write their records through
// it (only after the matching is...Enabled test); programs set its level, e.g. "alert".
// It exists from library load until process exit. The base library, which this one links,
// defines it.
LogClass& GetIpcLog();
