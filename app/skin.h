#pragma once
// The program's one skin: the design font and a style sheet that gives every control the same
// colours, borders and hover states.

class QApplication;

namespace harvester {

void ApplySkin(QApplication& application);

}  // namespace harvester
