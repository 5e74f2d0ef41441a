// A core file that includes a page's header: the include check must stop here.
#include "core/core_part.h"
#include "pages/page.h"
