// The program's icon (resource 128), drawn at build time into ":/icons/128.png".
#pragma once

#include <QIcon>

namespace resources {

inline constexpr char kProgramIconPath[] = ":/icons/128.png";

QIcon LoadProgramIcon();

}  // namespace resources
