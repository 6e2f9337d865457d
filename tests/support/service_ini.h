// Points the program's web pages and forms at a service: the settings file
// the program reads its hosts from, in its working folder.
#pragma once

#include <QFile>
#include <QString>

namespace kivola::test {

inline bool WriteServiceIni(const QString& host, const QString& folder = QStringLiteral(".")) {
  QFile ini(folder + QStringLiteral("/service.ini"));
  if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return ini.write(("[hosts]\nservice=" + host + "\nweb=" + host + "\n").toUtf8()) > 0;
}

}  // namespace kivola::test
