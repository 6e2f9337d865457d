// The skin's own images, read as the PNGs they are by Qt's own reader. Left
// to find a file's format itself, Qt first asks every image plug-in it has
// (SVG, GIF, ICO, JPEG) whether it can read a PNG file, loading them all and
// the libraries they pull in, at the first image of the first window. A
// reader of ours claims the skin's images by their names before Qt asks the
// others; every other image is read as before.
#pragma once

#include <QSet>
#include <QString>

namespace platform {

// The image files a style sheet names: its url(...) values, as written.
QSet<QString> SheetImages(const QString& sheet);

// From now on these files, and only these, go to the skin's reader; an empty
// set gives every image back to Qt's own choice.
void ReadAsSkinImages(QSet<QString> files);

}  // namespace platform
