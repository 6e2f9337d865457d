// Dialog units: how a template's places become pixels, and the font its text
// is drawn in.
//
// The templates were drawn on a desktop whose dialog fonts give fixed base
// units per point size: 6 x 13 pixels per 4 x 8 dialog units at 8 points,
// 7 x 15 at 9 points. The windows also place some controls in pixels (the
// main window's page frame, hide button and login name), measured against
// those same units. So every window and every page uses these base units,
// whatever the font in use measures, and template places and pixel places
// agree. The text is the program's own font at a pixel size at which every
// caption fits its control.
#pragma once

#include <QFont>
#include <QRect>

namespace platform {

struct DialogUnits {
  int baseX;          // pixels per 4 horizontal dialog units
  int baseY;          // pixels per 8 vertical dialog units
  int fontPixelSize;  // the text of a dialog of this point size

  // Rounded to the nearest pixel, as the desktop's own conversion does.
  int X(int units) const;
  int Y(int units) const;
  QRect Map(int x, int y, int width, int height) const;
};

// The units of a template's font size; 0 (no font named) counts as 9 points.
DialogUnits DialogUnitsFor(int pointSize);

// The application's font at the text size of a template's font size.
QFont DialogFont(int pointSize);

// The height of a closed drop-down box in `font`. A template's height of a
// drop-down names its dropped list, as on the desktop the templates come
// from; the closed box is as tall as its font needs.
int ClosedComboHeight(const QFont& font);

}  // namespace platform
