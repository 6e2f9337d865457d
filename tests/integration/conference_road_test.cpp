// The road of a hosted conference: members called in through the add-member
// pop-up against the fake service over real SIP, reported back, commanded
// one by one and all together, and a thirteenth member refused.
#include <QComboBox>
#include <QJsonArray>
#include <QTreeWidget>
#include <map>

#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "pages/calling/main_meetm.h"
#include "pages/calling/meeting_members.h"
#include "pages/calling/meetmd_add.h"
#include "resources/resource.h"
#include "tests/integration/service_road_fixture.h"
#include "tests/support/user_input.h"

namespace {

using user_input::Click;

struct Member {
  std::string id;
  std::string state;
  bool muted = false;
  bool held = false;
};

class ConferenceRoad : public ServiceRoad {
 protected:
  void SetUp() override {
    ServiceRoad::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(*main_, IDC_MAIN_LEFT_MEETME));
    page_ = &main_->m_mainMeetm;
  }

  // Opens the pop-up from the page's link, calls `number` in and waits for
  // the pop-up to close on the service's first report of the member.
  void CallIn(const QString& number) {
    ASSERT_TRUE(Click(*page_, IDC_MEETM_CALL_MEMBER));
    CMeetmdAdd* popup = g_pages.meetmdAdd;
    ASSERT_NE(popup, nullptr);
    user_input::Type(*popup->m_comboNumber, number);
    ASSERT_TRUE(Click(*popup, IDC_MEETMD_CALL));
    ASSERT_TRUE(WaitFor([] { return g_pages.meetmdAdd == nullptr; })) << service_.Log();
  }

  std::string State(int row) const {
    return page_->m_listMembers->topLevelItem(row)->text(2).toStdString();
  }

  // The service's side of the conference, by member number.
  std::map<std::string, Member> Members() {
    std::map<std::string, Member> members;
    const QJsonArray list = service_.ServiceCalls()["conferences"].toObject()["60001"].toArray();
    for (const auto& entry : list) {
      const QJsonObject m = entry.toObject();
      members[m["number"].toString().toStdString()] = {m["id"].toString().toStdString(),
                                                       m["state"].toString().toStdString(),
                                                       m["muted"].toBool(), m["held"].toBool()};
    }
    return members;
  }

  CMainMeetm* page_ = nullptr;
};

TEST_F(ConferenceRoad, MembersJoinAreCommandedAndLeaveTheirRecords) {
  for (const char* number : {"02110000001", "13900000002", "02110000003"}) CallIn(number);
  ASSERT_TRUE(WaitFor([&] {
    return State(0) == "[ 接 通 ]" && State(1) == "[ 接 通 ]" && State(2) == "[ 接 通 ]";
  })) << service_.Log();
  EXPECT_EQ(page_->m_listMembers->topLevelItem(1)->text(0), "013900000002")
      << "sent with its leading 0";
  EXPECT_EQ(CommandsSent("startmeetme").size(), 3u);

  user_input::ClickRow(*page_->m_listMembers, 1);
  ASSERT_TRUE(Click(*page_, IDC_MEETM_MUTE_MEMBER));
  ASSERT_TRUE(WaitFor([&] { return Members()["013900000002"].muted; })) << service_.Log();
  EXPECT_EQ(page_->m_listMembers->topLevelItem(1)->text(1), "禁言");

  user_input::ClickRow(*page_->m_listMembers, 2);
  ASSERT_TRUE(Click(*page_, IDC_MEETM_HANGUP_MEMBER));
  user_input::ClickRow(*page_->m_listMembers, 0);
  ASSERT_TRUE(Click(*page_, IDC_MEETM_HANGUP_MEMBER));
  ASSERT_TRUE(WaitFor([&] { return State(0) == "[ 空 闲 ]" && State(2) == "[ 空 闲 ]"; }))
      << service_.Log();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"02110000003|1|(null)|meetme",
                                              "02110000001|1|(null)|meetme"}));

  // Row 0 is empty: the conference is named by the member still in it.
  const std::string remaining = Members()["013900000002"].id;
  ASSERT_TRUE(Click(*page_, IDC_MEETM_WAIT_ALL));
  ASSERT_TRUE(Click(*page_, IDC_MEETM_SPEAK_ALL));
  ASSERT_TRUE(WaitFor([&] {
    const Member member = Members()["013900000002"];
    return member.held && !member.muted;
  })) << service_.Log();
  EXPECT_EQ(CommandsSent("meetmeallnowait"),
            std::vector<std::string>{"meetmeallnowait," + remaining});
  EXPECT_EQ(CommandsSent("meetmeallaudio"),
            std::vector<std::string>{"meetmeallaudio," + remaining});
  EXPECT_EQ(page_->m_listMembers->topLevelItem(1)->text(1), "发言");
}

TEST_F(ConferenceRoad, AThirteenthMemberIsRefusedBeforeItIsCalled) {
  for (int n = 0; n < kMemberRows; ++n) CallIn(QString("0211000%1").arg(1000 + n));
  ASSERT_EQ(FirstIdleMemberRow(), -1);
  ASSERT_TRUE(Click(*page_, IDC_MEETM_CALL_MEMBER));
  CMeetmdAdd* popup = g_pages.meetmdAdd;
  ASSERT_NE(popup, nullptr);
  sounds_.played.clear();
  user_input::Type(*popup->m_comboNumber, "02155550000");
  ASSERT_TRUE(Click(*popup, IDC_MEETMD_CALL));
  EXPECT_EQ(popup->ItemText(IDC_MEETMD_MESSAGE), "会议成员数量超过限制!");
  ASSERT_FALSE(sounds_.played.empty());
  EXPECT_EQ(sounds_.played.back().id, IDR_WAVE_ERROR);
  // A command sent after it arrives after anything the click had sent.
  ASSERT_TRUE(Click(*page_, IDC_MEETM_SPEAK_ALL));
  ASSERT_TRUE(WaitFor([&] { return !CommandsSent("meetmeallaudio").empty(); })) << service_.Log();
  EXPECT_EQ(CommandsSent("startmeetme").size(), 12u);
  EXPECT_EQ(Members().count("02155550000"), 0u);
}

}  // namespace
