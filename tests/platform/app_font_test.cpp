/*
 * Checks that loading the application font makes the bundled family both the application default
 * and the match for each of the two template font names at 9 points. It also checks that a path to
 * no file returns false and leaves the application font as it was.
 */
#include "platform/toolkit/app_font.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>

namespace platform {
namespace {

TEST(AppFont, MicroHeiBecomesTheFontForEveryTemplateFont) {
  ASSERT_TRUE(LoadApplicationFont());
  EXPECT_TRUE(QApplication::font().family().contains(QStringLiteral("WenQuanYi"))) << QApplication::font().family().toStdString();
  for (const char* templateFont : {"MS Shell Dlg", "Microsoft Sans Serif"}) {
    EXPECT_TRUE(QFontInfo(QFont(QString::fromLatin1(templateFont), 9)).family().contains(QStringLiteral("WenQuanYi")))
        << templateFont;
  }
}

TEST(AppFont, MissingFileKeepsTheFont) {
  const QFont before = QApplication::font();
  EXPECT_FALSE(LoadApplicationFont(QStringLiteral("/nonexistent/font.ttc")));
  EXPECT_EQ(QApplication::font(), before);
}

}  // namespace
}  // namespace platform
