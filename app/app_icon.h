#pragma once
// The program's icon, for its windows and the tray: the project's SVG, drawn by Qt's SVG icon
// engine at whatever size and device pixel ratio a screen asks for.

#include <QIcon>

namespace harvester {

QIcon AppIcon();

}  // namespace harvester
