#include "platform/toolkit/app_font.h"

#include <QApplication>
#include <QFont>
#include <QFileInfo>
#include <QFontDatabase>

namespace platform {
namespace {

// The installed font is in the system's font cache already: naming its family
// costs nothing, where adding its file again reads and indexes all of its
// CJK glyphs at every start, before the first window can show.
QStringList InstalledFamilies(const QString& fontFile) {
  if (fontFile != QLatin1String(kApplicationFontFile) || !QFileInfo::exists(fontFile)) return {};
  const QString family = QString::fromLatin1(kApplicationFontFamily);
  return QFontDatabase::families().contains(family) ? QStringList{family} : QStringList{};
}

QStringList AddedFamilies(const QString& fontFile) {
  const int fontId = QFontDatabase::addApplicationFont(fontFile);
  return fontId < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(fontId);
}

}  // namespace

bool LoadApplicationFont(const QString& fontFile) {
  QStringList families = InstalledFamilies(fontFile);
  if (families.isEmpty()) families = AddedFamilies(fontFile);
  if (families.isEmpty()) return false;
  // The dialog templates name the fonts of the system they were drawn on.
  for (const char* windowsFamily : {"MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif", "Tahoma", "SimSun",
                                    "宋体", "Arial"}) {
    QFont::insertSubstitution(QString::fromUtf8(windowsFamily), families.first());
  }
  QFont font = QApplication::font();
  font.setFamilies({families.first()});
  QApplication::setFont(font);
  return true;
}

}  // namespace platform
