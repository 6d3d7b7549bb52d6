#pragma once
// Drives the window without a person, for end-to-end checks and screenshots of the real
// program: HARVESTER_AUTOPILOT="source=N;close-after-ms=M" chooses source N once the window is
// ready, and closes the main window M ms after that choice (or after the window is shown when no
// source is given).

#include <optional>
#include <string_view>

namespace harvester {

class MainWindow;

struct Autopilot {
  std::optional<int> source;
  std::optional<int> closeAfterMs;
};

// Unknown or malformed items are ignored.
Autopilot ParseAutopilot(std::string_view text);

void StartAutopilot(MainWindow& window, const Autopilot& autopilot);

}  // namespace harvester
