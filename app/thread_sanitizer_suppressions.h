#pragma once
// Qt's libraries are not built for ThreadSanitizer: their locks are invisible to it, so what
// they hand between threads under those locks looks unordered. Reports raised inside them are
// left out; everything in the project's own code is still checked. Include this in exactly one
// file of each executable that runs Qt (the runtime looks the function up by name).

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n";
}
#endif
