#include "platform/toolkit/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>

namespace platform {

namespace {

constexpr int kDefaultPointSize = 9;

// a * b / c rounded half away from zero, for non-negative a.
int MulDiv(int a, int b, int c) { return (2 * a * b + c) / (2 * c); }

}  // namespace

int DialogUnits::X(int units) const { return MulDiv(units, baseX, 4); }
int DialogUnits::Y(int units) const { return MulDiv(units, baseY, 8); }

QRect DialogUnits::Map(int x, int y, int width, int height) const {
  return QRect(X(x), Y(y), X(width), Y(height));
}

DialogUnits DialogUnitsFor(int pointSize) {
  // Scaled from 8 points (6 x 13, 11 px text), which gives the desktop's
  // 7 x 15 and 12 px at 9 points too; the text is the size's pixels at 96 dpi.
  const int size = pointSize > 0 ? pointSize : kDefaultPointSize;
  return {MulDiv(6, size, 8), MulDiv(13, size, 8), MulDiv(4, size, 3)};
}

QFont DialogFont(int pointSize) {
  QFont font = QApplication::font();
  font.setPixelSize(DialogUnitsFor(pointSize).fontPixelSize);
  return font;
}

int ClosedComboHeight(const QFont& font) {
  // The text's height, the box's frame and a little air above and below.
  return QFontMetrics(font).height() + 8;
}

}  // namespace platform
