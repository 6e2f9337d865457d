#include "resources/program_icon.h"

#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>

namespace resources {

namespace {

// The key the decoded icon is kept under in Qt's pixmap cache.
constexpr char kCacheKey[] = "kivola-program-icon";

}  // namespace

QIcon LoadProgramIcon() {
  // Every window of a run carries the icon: it is decoded once, and again
  // only when Qt's cache has let it go.
  QPixmap pixmap;
  if (QPixmapCache::find(QString::fromLatin1(kCacheKey), &pixmap)) return QIcon(pixmap);
  // Read as the PNG it is, by Qt's own reader: a reader left to find the
  // format itself first asks every image plug-in (SVG, GIF, ICO, JPEG)
  // whether it can read PNG, loading them all.
  QImageReader reader(QString::fromLatin1(kProgramIconPath), "png");
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  if (image.isNull()) return QIcon();
  pixmap = QPixmap::fromImage(image);
  QPixmapCache::insert(QString::fromLatin1(kCacheKey), pixmap);
  return QIcon(pixmap);
}

}  // namespace resources
