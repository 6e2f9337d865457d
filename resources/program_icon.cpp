#include "resources/program_icon.h"

namespace resources {

QIcon LoadProgramIcon() { return QIcon(QString::fromLatin1(kProgramIconPath)); }

}  // namespace resources
