// The service's "usermoney" reply, sent now and waited for until the main
// window shows its amount. The engine takes the service's messages in the
// order they come and the window handles them in that order, so once the
// amount shows, everything the service sent before it has been handled too:
// a check that something did not happen waits for this, not for a while.
#pragma once

#include <QTest>

#include <string>

#include "app/main_window.h"
#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "tests/support/fake_service.h"
#include "tests/support/ready_bound.h"

inline bool ServiceReplyShown(kivola::test::FakeService& service, const std::string& amount,
                              const QString& sipUser = QStringLiteral("60001")) {
  service.SendMessageToClient(sipUser, QByteArray::fromStdString("usermoney," + amount));
  const QString label = QString::fromStdString("余额: " + amount + "元");
  return QTest::qWaitFor([&] { return g_pages.main && g_pages.main->ItemText(IDC_MAIN_BALANCE) == label; },
                         kivola::test::kReadyMs);
}
