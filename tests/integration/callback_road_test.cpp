// The road of a callback call: ordered on the callback page against the fake
// service over real SIP, its legs reported back, hung up, refused, or lost.
#include <QComboBox>
#include <QJsonArray>
#include <algorithm>

#include "pages/main_window_ids.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/main_callback.h"
#include "resources/resource.h"
#include "session/session_state.h"
#include "tests/integration/service_road_fixture.h"
#include "tests/support/user_input.h"

namespace {

using user_input::Click;

class CallbackRoad : public ServiceRoad {
 protected:
  // Stops when the base setup failed fatally, as main_ may then not exist; otherwise it clicks the
  // left-bar callback entry before taking the page, so every test starts on a shown callback page.
  void SetUp() override {
    ServiceRoad::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(*main_, IDC_MAIN_LEFT_CALLBACK));
    page_ = &main_->m_mainCallback;
  }

  // The bound mobile as own number, `other` typed, and the start button.
  void Start(const QString& other) {
    // Fires the dial guard timer if an earlier start left it armed, so a second Start in the same
    // test, as in the refusal loop, runs the guard's handler now instead of waiting for its
    // interval.
    if (page_->IsTimerArmed(TIMER_CALLBACK_DIAL_GUARD)) page_->FireTimer(TIMER_CALLBACK_DIAL_GUARD);
    // Index 0 of the own-number list is the bound mobile, which the first test checks as
    // 13800138000.
    user_input::Choose(*page_->m_comboOwnNumber, 0);
    user_input::Type(*page_->m_comboOtherNumber, other);
    ASSERT_TRUE(Click(*page_, IDC_CALLBACK_START));
  }

  // The expected texts are UTF-8 source literals, so they are decoded with fromUtf8 before
  // comparing with the item's QString.
  bool Shows(int line, const char* text) const {
    return page_->ItemText(line) == QString::fromUtf8(text);
  }

  CMainCallback* page_ = nullptr;
};

TEST_F(CallbackRoad, BothLegsAreCalledAnsweredHungUpAndRecorded) {
  ASSERT_EQ(page_->m_comboOwnNumber->itemText(0), "13800138000");
  Start("02112345678");
  ASSERT_TRUE(WaitFor([&] {
    return Shows(IDC_CALLBACK_OWN_STATUS, "正在通话..") &&
           Shows(IDC_CALLBACK_OTHER_STATUS, "正在通话..");
  })) << service_.Log();
  // The command carries the SIP user, the SIP password, the own number with a 0 put in front
  // (13800138000 becomes 013800138000) and the other number as typed.
  EXPECT_EQ(CommandsSent("startcallback"),
            std::vector<std::string>{"startcallback,60001,s1p-demo,013800138000,02112345678"});
  EXPECT_TRUE(page_->IsItemVisible(IDC_CALLBACK_HANGUP));
  EXPECT_FALSE(page_->IsItemVisible(IDC_CALLBACK_START));
  EXPECT_EQ(page_->TimerInterval(TIMER_CALLBACK_OWN_TALKING), 984);
  EXPECT_EQ(page_->TimerInterval(TIMER_CALLBACK_OTHER_TALKING), 984);
  // Once both legs report talking, the reset timer is no longer armed, so the page does not fall
  // back during the call.
  EXPECT_FALSE(page_->IsTimerArmed(TIMER_CALLBACK_RESET));

  ASSERT_TRUE(Click(*page_, IDC_CALLBACK_HANGUP));
  // Rows() is polled until both legs' records are written, one row per leg.
  ASSERT_TRUE(WaitFor([] { return Rows().size() == 2; })) << service_.Log();
  // The service ends the other party first.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"02112345678|1|(null)|callback",
                                              "013800138000|1|(null)|callback"}));
  EXPECT_TRUE(page_->IsItemVisible(IDC_CALLBACK_START));
  EXPECT_FALSE(page_->IsTimerArmed(TIMER_CALLBACK_OWN_TALKING));
  // The last entry of the service's callbacks array is the one this test started, since each Start
  // appends one.
  const QJsonObject callback = service_.ServiceCalls()["callbacks"].toArray().last().toObject();
  EXPECT_EQ(callback["hangups"].toArray(),
            QJsonArray{QString::fromStdString(g_session.callbackCallId)});
  EXPECT_EQ(callback["own"].toObject()["id"].toString().toStdString(), g_session.callbackCallId)
      << "hung up with the own leg's id";
}

TEST_F(CallbackRoad, WithoutAnyReportThePageFallsBackAfterEightSeconds) {
  service_.ScriptSilence("startcallback");
  Start("02112345678");
  ASSERT_TRUE(WaitFor([&] { return !CommandsSent("startcallback").empty(); })) << service_.Log();
  // With the startcallback reply silenced, only this 8000 ms reset timer brings the page back; the
  // test fires it instead of waiting the eight seconds.
  EXPECT_EQ(page_->TimerInterval(TIMER_CALLBACK_RESET), 8000);
  EXPECT_TRUE(Shows(IDC_CALLBACK_OWN_STATUS, "发起呼叫.."));
  ASSERT_TRUE(page_->FireTimer(TIMER_CALLBACK_RESET));
  EXPECT_TRUE(Shows(IDC_CALLBACK_OWN_STATUS, ""));
  EXPECT_TRUE(Shows(IDC_CALLBACK_OWN_DURATION, ""));
  EXPECT_TRUE(page_->IsItemVisible(IDC_CALLBACK_START));
  EXPECT_FALSE(page_->IsTimerArmed(TIMER_CALLBACK_RESET));
}

struct Refusal {
  const char* reply;
  const char* text;
  bool sound;
};

TEST_F(CallbackRoad, EachRefusalOfTheServiceIsShown) {
  const Refusal refusals[] = {
      {"startcallback,currcall", "失败:账号已经在呼叫中", true},
      {"startcallback,currcallmeetme", "电话会议正在使用中!", true},
      {"startcallback,currcallsoft", "软件电话正在使用中!", true},
      {"startcallback,authfaile", "失败:账号验证失败", true},
      {"startcallback,callbacklimit", "请正规使用,恶意呼叫将封号!", true},
      {"callbacknotime", "限制时间段禁止拨打!", true},
      {"callbacknophone", "套餐限制拨打的号码!", true},
      {"callbacklock", "帐号已被锁定,24小时后解锁!", true},
      {"callbacklimit", "请正规使用,恶意呼叫将封号!", true},
      {"callbacknomoney", "您的账户余额不足", false},
  };
  // All refusals run on the same page in turn, each relying on the previous one having left the
  // start button visible.
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.reply);
    service_.ScriptReply("startcallback", {refusal.reply});
    // Cleared because two replies share a text: without this, the second callbacklimit case would
    // match the first one's text at once.
    page_->SetItemText(IDC_CALLBACK_MESSAGE, {});
    // Sounds are counted from here, so only the sounds this refusal played are searched below.
    const std::size_t soundsBefore = sounds_.played.size();
    Start("02112345678");
    ASSERT_TRUE(WaitFor([&] { return Shows(IDC_CALLBACK_MESSAGE, refusal.text); }))
        << service_.Log();
    const bool errorSound =
        std::any_of(sounds_.played.begin() + static_cast<long>(soundsBefore), sounds_.played.end(),
                    [](const auto& sound) { return sound.id == IDR_WAVE_ERROR; });
    EXPECT_EQ(errorSound, refusal.sound);
    // Own lines emptied, except by the balance refusal, which writes only its text.
    EXPECT_TRUE(Shows(IDC_CALLBACK_OWN_STATUS, refusal.sound ? "" : "发起呼叫.."))
        << service_.Log();
    EXPECT_TRUE(page_->IsItemVisible(IDC_CALLBACK_START));
    EXPECT_TRUE(page_->IsTimerArmed(TIMER_CALLBACK_RESET)) << "the text goes with the reset";
  }

  // The service's own check: credentials it does not know.
  service_.ScriptReply("startcallback", {});
  // A stale SIP password with an empty script makes the fake service refuse the credentials by its
  // own check.
  g_session.sipPassword = "stale";
  Start("02112345678");
  ASSERT_TRUE(WaitFor([&] { return Shows(IDC_CALLBACK_MESSAGE, "失败:账号验证失败"); }))
      << service_.Log();
}

}  // namespace
