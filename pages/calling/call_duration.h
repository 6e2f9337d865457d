// How the calling pages show a call's duration: whole seconds since the
// answer as hours, minutes and seconds of two digits, the hours within the day.
#pragma once

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <cstdint>

inline QString DurationSince(std::int64_t answeredAt) {
  const std::int64_t elapsed = std::max<std::int64_t>(0, QDateTime::currentSecsSinceEpoch() - answeredAt);
  return QStringLiteral("%1:%2:%3")
      .arg(static_cast<int>((elapsed / 3600) % 24), 2, 10, QLatin1Char('0'))
      .arg(static_cast<int>((elapsed / 60) % 60), 2, 10, QLatin1Char('0'))
      .arg(static_cast<int>(elapsed % 60), 2, 10, QLatin1Char('0'));
}
