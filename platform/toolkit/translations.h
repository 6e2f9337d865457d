// Qt's own texts (the stock buttons of every box, the edit boxes' context
// menus) in Chinese like the rest of the program, from the catalogue the
// system's Qt installs.
#pragma once

#include <QString>

namespace platform {

// Installs Qt's "qtbase" catalogue of `locale` from Qt's translations folder.
// False when it is missing: Qt's texts then stay in English.
bool LoadQtTranslations(const QString& locale = QStringLiteral("zh_CN"));

}  // namespace platform
