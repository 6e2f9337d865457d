// Reply fields as the widgets show them (plain text, UTF-8 to QString).
#pragma once

#include <QString>
#include <string>

#include "session/service_text.h"

// A field the service writes in code page 936 ("as received").
inline QString ShownCp936(const std::string& field) {
  return QString::fromStdString(FromServiceCp936(field));
}
