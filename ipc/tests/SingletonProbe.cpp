/*
 * Counts how often ProbeObject is built and fetches its singleton from this library's code.
 */
#include "ipc/tests/SingletonProbe.h"

#include "ipc/RvSingleton.h"

int ProbeObject::made = 0;

ProbeObject::ProbeObject() { ++made; }

ProbeObject* ProbeFromLibrary() { return ravlo::patterns::RvSingleton<ProbeObject>::instance(); }
