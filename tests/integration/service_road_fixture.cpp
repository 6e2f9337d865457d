#include "tests/integration/service_road_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/page_registry.h"
#include "resources/resource.h"
#include "session/sip_agent.h"
#include "tests/support/call_record_rows.h"
#include "tests/support/user_input.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

const char* const ServiceRoad::kFixture = R"({
  "accounts": [
    {"username": "demo", "password": "demo123", "sip_user": "60001", "sip_password": "s1p-demo",
     "balance": "12.5", "plan": "A01", "bound_phone": "13800138000"}
  ],
  "callback": {"first_ms": 40, "step_ms": 40},
  "meetme": {"first_ms": 30, "step_ms": 30}
})";

void ServiceRoad::SetUp() {
  LoginFixture::SetUp();
  ASSERT_TRUE(service_.Start(kFixture)) << service_.LastError();
  WriteServiceIni(QString::fromStdString(service_.HttpBase()));
  InstallSipEngine(nullptr);
  OpenWindow();
  user_input::Type(*window_->Item<QComboBox>(IDC_LOGIN_NAME), "demo");
  window_->Item<QLineEdit>(IDC_LOGIN_PASSWORD)->setText("demo123");
  ASSERT_TRUE(user_input::Click(*window_, IDC_LOGIN_BUTTON));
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
    if (body.rfind(word + ",", 0) == 0) lines.push_back(body);
  }
  return lines;
}

std::vector<std::string> ServiceRoad::Rows() {
  return CallRecordRows({"callphone", "lx", "recordname", "calltype"});
}
