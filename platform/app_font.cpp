/*
 * Loads a bundled font and makes it the application's default.
 */
#include "platform/app_font.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace platform {

bool LoadApplicationFont(const QString& fontFile) {
  const int fontId = QFontDatabase::addApplicationFont(fontFile);
  // A negative id means the file could not be loaded as a font; the application font is then left
  // unchanged.
  if (fontId < 0) return false;
  const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
  if (families.isEmpty()) return false;
  // The dialog templates name the fonts of the system they were drawn on.
  for (const char* windowsFamily : {"MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif", "Tahoma", "SimSun",
                                    "宋体", "Arial"}) {
    // Only the file's first family is used, both as the substitute for each name and as the
    // default.
    QFont::insertSubstitution(QString::fromUtf8(windowsFamily), families.first());
  }
  QFont font = QApplication::font();
  font.setFamilies({families.first()});
  QApplication::setFont(font);
  return true;
}

}  // namespace platform
