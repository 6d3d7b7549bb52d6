#pragma once
// Qt's libraries are not built for ThreadSanitizer: their locks are invisible to it, so what
// they hand between threads under those locks looks unordered. Reports raised inside them are
// left out; everything in the project's own code is still checked. Each executable that runs Qt
// defines __tsan_default_suppressions once with these lines (the runtime looks it up by name).
#define HARVESTER_QT_TSAN_SUPPRESSIONS \
  "called_from_lib:libQt6Core.so.6\n"  \
  "called_from_lib:libQt6Gui.so.6\n"   \
  "called_from_lib:libQt6Widgets.so.6\n"
