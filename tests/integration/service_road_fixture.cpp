/*
 * Logs the fixture in with the real SIP engine at a fake service started with the demo account,
 * typing into the login window's own controls, and keeps the main window once it appears.
 * CommandsSent then reads the messages that same service received, and Rows reads the call
 * records.
 */
#include "tests/integration/service_road_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "pages/page_registry.h"
#include "resources/resource.h"
#include "session/sip_agent.h"
#include "tests/support/call_record_rows.h"
#include "tests/support/demo_service.h"
#include "tests/support/user_input.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;
using kivola::test::StartDemoService;

void ServiceRoad::SetUp() {
  LoginFixture::SetUp();
  // The account "demo" with its bound mobile, and fast callback legs and
  // conference members.
  const kivola::test::DemoFixture fixture{
      .account = R"("balance": "12.5", "plan": "A01", "bound_phone": "13800138000")",
      .fixture = R"("callback": {"first_ms": 40, "step_ms": 40}, "meetme": {"first_ms": 30, "step_ms": 30})"};
  // A failed start returns from SetUp here, so no login is tried and main_ stays null.
  ASSERT_TRUE(StartDemoService(service_, fixture)) << service_.LastError();
  InstallSipEngine(nullptr);
  OpenWindow();
  user_input::Type(*window_->Item<QComboBox>(IDC_LOGIN_NAME), "demo");
  window_->Item<QLineEdit>(IDC_LOGIN_PASSWORD)->setText("demo123");
  ASSERT_TRUE(user_input::Click(*window_, IDC_LOGIN_BUTTON));
  // main_ is copied only after this wait; before the login reply arrives g_pages.main is still
  // null.
  ASSERT_TRUE(QTest::qWaitFor([] { return g_pages.main != nullptr; }, kReadyMs)) << service_.Log();
  main_ = g_pages.main;
}

bool ServiceRoad::WaitFor(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, kReadyMs);
}

std::vector<std::string> ServiceRoad::CommandsSent(const std::string& word) {
  std::vector<std::string> lines;
  for (const kivola::test::ServiceMessage& message : service_.Messages()) {
    const std::string body = message.body.toStdString();
    // A prefix test: "ping" matches "ping,12" but not "pinger,1", because the comma is part of the
    // prefix.
    if (body.rfind(word + ",", 0) == 0) lines.push_back(body);
  }
  return lines;
}

std::vector<std::string> ServiceRoad::Rows() {
  return CallRecordRows({"callphone", "lx", "recordname", "calltype"});
}
