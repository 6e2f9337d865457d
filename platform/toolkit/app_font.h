// The application font: WenQuanYi Micro Hei from the system's fonts, so
// Chinese text looks the same on every machine.
#pragma once

#include <QString>

namespace platform {

inline constexpr char kApplicationFontFile[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
inline constexpr char kApplicationFontFamily[] = "WenQuanYi Micro Hei";

// Loads the font and makes it the application's default, keeping the point
// size; false when the file is missing (the default font stays).
bool LoadApplicationFont(const QString& fontFile = QString::fromLatin1(kApplicationFontFile));

}  // namespace platform
