// What a picture of a window shows where one of its controls stands: the
// colour of its ground, and the ink drawn on it (a caption, a row's text).
// For the pictures the tests keep of the windows, which must show what the
// user would see, not only exist.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <map>
#include <ostream>

namespace kivola::test {

// A window's picture, in the window's own pixels.
inline QImage PictureOf(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Where `control` stands in the picture of `window`.
inline QRect PlaceIn(const QWidget& window, const QWidget& control) {
  return QRect(control.mapTo(&window, QPoint(0, 0)), control.size());
}

// The colour most pixels of `area` have (to 4 bits a channel).
inline QColor GroundColour(const QImage& picture, const QRect& area) {
  std::map<QRgb, int> counts;
  const QRect inside = area & picture.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[picture.pixel(x, y) & 0xF0F0F0];
  }
  QRgb most = 0;
  int mostCount = -1;
  for (const auto& [colour, count] : counts) {
    if (count > mostCount) most = colour, mostCount = count;
  }
  return QColor(most | 0x080808);
}

// How far a pixel stands off a colour, summed over the channels.
inline int OffColour(QRgb pixel, const QColor& colour) {
  const QColor shade(pixel);
  return std::abs(shade.red() - colour.red()) + std::abs(shade.green() - colour.green()) +
         std::abs(shade.blue() - colour.blue());
}

// The pixels of `area` that stand clearly off its ground colour.
inline int InkIn(const QImage& picture, const QRect& area) {
  const QColor ground = GroundColour(picture, area);
  const QRect inside = area & picture.rect();
  int ink = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) ink += OffColour(picture.pixel(x, y), ground) > 96;
  }
  return ink;
}

// The smallest rectangle of `area` holding every pixel that stands clearly
// off its ground colour (a caption; its faintest edges may lie a pixel
// beyond); empty for none.
inline QRect InkBox(const QImage& picture, const QRect& area) {
  const QColor ground = GroundColour(picture, area);
  const QRect inside = area & picture.rect();
  QRect box;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (OffColour(picture.pixel(x, y), ground) > 96) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// A text of a few characters leaves at least this many pixels of ink.
inline constexpr int kTextInk = 20;

inline bool Bluish(const QColor& c) { return c.blue() > c.red() + 60; }
inline bool Reddish(const QColor& c) { return c.red() > c.blue() + 60; }

}  // namespace kivola::test

// How a failed check names a colour.
inline void PrintTo(const QColor& colour, std::ostream* out) { *out << colour.name().toStdString(); }
