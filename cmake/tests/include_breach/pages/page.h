#pragma once
// A page's header including the core below it: the include check lets this pass.
#include "core/core_part.h"
