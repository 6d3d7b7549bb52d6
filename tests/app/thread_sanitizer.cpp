// The window tests run Qt too.
#include "app/thread_sanitizer_suppressions.h"
