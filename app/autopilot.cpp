/*
 * Reads a list of name=value settings and turns the two known names into actions on the window.
 * ParseAutopilot leaves a setting empty when its value is no number. StartAutopilot then either
 * starts the closing timer at once or waits for Ready, picks the source and starts the timer after
 * that.
 */
#include "app/autopilot.h"

#include <QTimer>
#include <charconv>

#include "app/controls.h"
#include "app/main_window.h"

namespace harvester {
namespace {

std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number of zero or more: "12x", "-1" and "" all give none.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

Autopilot ParseAutopilot(std::string_view text) {
  Autopilot autopilot;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of(";,");
    const std::string_view item = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = item.substr(0, equals);
    const std::optional<int> value = Number(item.substr(equals + 1));
    if (name == "source") autopilot.source = value;
    if (name == "close-after-ms") autopilot.closeAfterMs = value;
  }
  return autopilot;
}

void StartAutopilot(MainWindow& window, const Autopilot& autopilot) {
  const auto closeLater = [&window](int ms) {
    QTimer::singleShot(ms, &window, [&window] { window.close(); });
  };
  if (!autopilot.source) {
    if (autopilot.closeAfterMs) closeLater(*autopilot.closeAfterMs);
    return;
  }
  QObject::connect(&window, &MainWindow::Ready, &window, [&window, autopilot, closeLater] {
    // Sources count from 1 and the selector's entries from 0, so source 3 is index 2.
    window.Selector()->setCurrentIndex(*autopilot.source - 1);
    window.OnSourceSelected();
    if (autopilot.closeAfterMs) closeLater(*autopilot.closeAfterMs);
  });
}

}  // namespace harvester
