#include "resources/program_icon.h"

#include <QImageReader>
#include <QPixmap>

namespace resources {

QIcon LoadProgramIcon() {
  // Read as the PNG it is, by Qt's own reader: a reader left to find the
  // format itself first asks every image plug-in (SVG, GIF, ICO, JPEG)
  // whether it can read PNG, loading them all.
  QImageReader reader(QString::fromLatin1(kProgramIconPath), "png");
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace resources
