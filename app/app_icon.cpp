#include "app/app_icon.h"

// The icon is built into this static library, whose resources a program must ask for by name
// (outside any namespace, where the resource's loader is).
static void LoadIconResource() {
  Q_INIT_RESOURCE(app_icon);
}

namespace harvester {

QIcon AppIcon() {
  static const bool loaded = (LoadIconResource(), true);
  (void)loaded;
  return QIcon(QStringLiteral(":/icons/activity-harvester.svg"));
}

}  // namespace harvester
