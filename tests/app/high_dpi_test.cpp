// Sharp on any screen: the icon is the project's SVG drawn at the device size a scale asks for,
// and the skinned frame paints at the device pixel ratio (no upscaled picture).
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <cstdlib>

#include "app/app_icon.h"
#include "app/main_window.h"
#include "app/skin_frame.h"
#include "tests/app/app_testing.h"

namespace harvester {
namespace {

using testing::App;

bool Near(QColor actual, QColor expected) {
  return std::abs(actual.red() - expected.red()) <= 8 &&
         std::abs(actual.green() - expected.green()) <= 8 &&
         std::abs(actual.blue() - expected.blue()) <= 8 && actual.alpha() == 255;
}

TEST(HighDpi, TheIconIsTheProjectSvgAtEachScale) {
  App();
  const QIcon icon = AppIcon();
  ASSERT_FALSE(icon.isNull()) << "no SVG icon engine";
  for (const double scale : {1.0, 1.5, 2.0}) {
    const QPixmap pixmap = icon.pixmap(QSize(32, 32), scale);
    EXPECT_EQ(pixmap.devicePixelRatio(), scale);
    const int side = static_cast<int>(32 * scale);
    ASSERT_EQ(pixmap.size(), QSize(side, side)) << scale;
    // Points of the SVG's 256-unit drawing: the paper of the clipboard and its board.
    const QImage image = pixmap.toImage();
    const auto at = [&](int x, int y) { return image.pixelColor(x * side / 256, y * side / 256); };
    EXPECT_TRUE(Near(at(60, 200), QColor(0xf7, 0xfa, 0xfc))) << scale;
    EXPECT_TRUE(Near(at(175, 38), QColor(0x1f, 0x5f, 0x8b))) << scale;
    EXPECT_EQ(at(4, 4).alpha(), 0) << scale;  // outside the board: transparent
  }
}

TEST(HighDpi, TheFramePaintsAtTheDeviceRatio) {
  App();
  testing::RecordedServices services;
  MainWindow window(services.Make());
  QImage image(QSize(kMainWidth, kMainHeight) * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(Qt::black);
  window.Frame()->render(&image);
  // The title bar's one-pixel bottom line is two device rows of exactly its colour, with the
  // rows around it of other colours: drawn at the ratio, not a smoothed 1x picture.
  const int line = (SkinFrame::kTitleBarHeight - 1) * 2;
  const QColor colour(0x16, 0x3f, 0x72);
  EXPECT_EQ(image.pixelColor(200, line), colour);
  EXPECT_EQ(image.pixelColor(200, line + 1), colour);
  EXPECT_NE(image.pixelColor(200, line - 1), colour);
  EXPECT_EQ(image.pixelColor(200, line + 2), QColor(0xdb, 0xe5, 0xf1));
}

}  // namespace
}  // namespace harvester
