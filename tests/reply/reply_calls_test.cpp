// The service's refusals of call attempts and its answers to "startmeetme"
// and "startcallback".
#include <ostream>
#include <string>

#include "resources/resource.h"
#include "tests/reply/reply_fixture.h"

namespace {

enum class Place { Callback, CallbackMessage, MeetmeAdd, Phone, None };
// None never plays the error sound. WithWindow plays it only while the refusal's own window is
// open. Always plays it even with that window closed, as the two tests below check.
enum class Sound { None, WithWindow, Always };

// One parameter row: the keyword dispatched as the whole reply body, where its text lands, the
// expected text and its sound rule.
struct RefusalCase {
  const char* keyword;
  Place place;
  const char* text;
  Sound sound;
};

// Gives gtest a readable row name in failure output instead of a byte dump of the struct.
void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.keyword; }

class RefusalTest : public ReplyTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  // The refusal's own place closed, every other window open.
  ReplyWindows WithoutPlace() {
    // Starts with every window open and closes only the one the refusal writes to, so the second
    // test sees the dispatcher with its target absent; Place::None closes nothing.
    ReplyWindows windows = windows_.All();
    // Both callback places share one window, so either one clears it.
    if (GetParam().place == Place::Callback || GetParam().place == Place::CallbackMessage) {
      windows.callback = nullptr;
    }
    if (GetParam().place == Place::Phone) windows.phone = nullptr;
    if (GetParam().place == Place::MeetmeAdd) windows.meetmeAdd = nullptr;
    return windows;
  }
};

TEST_P(RefusalTest, WritesItsPlaceAndPlaysItsSound) {
  const RefusalCase& refusal = GetParam();
  Dispatch(refusal.keyword);

  const bool onCallbackPage = refusal.place == Place::Callback || refusal.place == Place::CallbackMessage;
  // Every row checks every page's message line. The refusal's own page carries its text and the
  // others must stay as created.
  EXPECT_EQ(Text(windows_.callback, 1015), onCallbackPage ? refusal.text : "");
  EXPECT_EQ(Text(windows_.meetmeAdd, 1015), refusal.place == Place::MeetmeAdd ? refusal.text : "");
  EXPECT_EQ(Text(windows_.phone, 1024), refusal.place == Place::Phone ? refusal.text : "line");
  // Own lines emptied on the callback page (not by the balance refusal);
  // lines 2 to 4 on the softphone page.
  const bool callbackCleared = refusal.place == Place::Callback;
  EXPECT_EQ(Text(windows_.callback, 1008).empty(), callbackCleared);
  EXPECT_EQ(Text(windows_.callback, 1009).empty(), callbackCleared);
  // These lines start as "line" and only Phone refusals empty them, so for "softlimit"
  // (Place::None) they stay filled.
  for (const int line : {1025, 1026, 1030}) {
    EXPECT_EQ(Text(windows_.phone, line).empty(), refusal.place == Place::Phone) << line;
  }
  // With every window open, WithWindow and Always rows both expect exactly one error sound.
  EXPECT_EQ(SoundIds(), refusal.sound == Sound::None ? std::vector<int>{} : std::vector<int>{IDR_WAVE_ERROR});
}

// With the target closed only Always rows still sound: "meetmenotime" sounds, "softnotime" stays
// silent. "softlimit" has no place, so nothing is closed and it sounds as usual.
TEST_P(RefusalTest, WithItsPlaceClosedPlaysOnlyTheAlwaysSound) {
  DispatchServiceReply(GetParam().keyword, WithoutPlace());
  const bool sounds = GetParam().sound == Sound::Always;
  EXPECT_EQ(SoundIds(), sounds ? std::vector<int>{IDR_WAVE_ERROR} : std::vector<int>{});
}

// The generator uses the keyword as the test name, which needs each keyword to be distinct and
// made of letters only, as all of these are.
INSTANTIATE_TEST_SUITE_P(
    Keywords, RefusalTest,
    ::testing::Values(RefusalCase{"callbacknotime", Place::Callback, "限制时间段禁止拨打!", Sound::WithWindow},
                      RefusalCase{"meetmenotime", Place::MeetmeAdd, "限制时间段禁止拨打!", Sound::Always},
                      RefusalCase{"softnotime", Place::Phone, "限制时间段禁止拨打!", Sound::WithWindow},
                      RefusalCase{"callbacknophone", Place::Callback, "套餐限制拨打的号码!", Sound::WithWindow},
                      RefusalCase{"meetmenophone", Place::MeetmeAdd, "套餐限制拨打的号码!", Sound::Always},
                      RefusalCase{"softnophone", Place::Phone, "套餐限制拨打的号码!", Sound::WithWindow},
                      RefusalCase{"callbacknomoney", Place::CallbackMessage, "您的账户余额不足", Sound::None},
                      RefusalCase{"meetmenomoney", Place::MeetmeAdd, "您的账户余额不足", Sound::None},
                      RefusalCase{"softnomoney", Place::Phone, "您的账户余额不足", Sound::WithWindow},
                      RefusalCase{"softcallback", Place::Phone, "回拨电话正在使用中!", Sound::WithWindow},
                      RefusalCase{"softlimit", Place::None, "", Sound::Always},
                      RefusalCase{"softlock", Place::Phone, "帐号已被锁定,24小时后解锁!", Sound::WithWindow},
                      RefusalCase{"softmeetme", Place::Phone, "电话会议正在使用中!", Sound::WithWindow},
                      RefusalCase{"callbacklock", Place::Callback, "帐号已被锁定,24小时后解锁!", Sound::WithWindow},
                      RefusalCase{"meetmelock", Place::MeetmeAdd, "帐号已被锁定,24小时后解锁!", Sound::WithWindow},
                      RefusalCase{"callbacklimit", Place::Callback, "请正规使用,恶意呼叫将封号!", Sound::WithWindow},
                      RefusalCase{"meetmelimit", Place::MeetmeAdd, "请正规使用,恶意呼叫将封号!", Sound::WithWindow}),
    [](const auto& info) { return std::string(info.param.keyword); });

// A reply word for a start command and the message line it should leave behind.
struct AnswerCase {
  const char* word;
  const char* text;  // empty: nothing changes
};

void PrintTo(const AnswerCase& answer, std::ostream* out) { *out << '"' << answer.word << '"'; }

class StartCallbackTest : public ReplyTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(StartCallbackTest, RefusalsWriteTheMessageLineWithTheErrorSound) {
  Dispatch(std::string("startcallback,") + GetParam().word);
  // A row counts as refused when its text is non-empty. "Starcall" with a capital S and the empty
  // word change nothing, so only the exact lower-case word is accepted.
  const bool refused = *GetParam().text != '\0';
  EXPECT_EQ(Text(windows_.callback, 1015), GetParam().text);
  EXPECT_EQ(Text(windows_.callback, 1008).empty(), refused);
  EXPECT_EQ(SoundIds(), refused ? std::vector<int>{IDR_WAVE_ERROR} : std::vector<int>{});
  EXPECT_FALSE(windows_.callback.IsItemVisible(1003));
  EXPECT_TRUE(windows_.callback.IsItemVisible(1002));
}

INSTANTIATE_TEST_SUITE_P(Words, StartCallbackTest,
                         ::testing::Values(AnswerCase{"currcall", "失败:账号已经在呼叫中"},
                                           AnswerCase{"currcallmeetme", "电话会议正在使用中!"},
                                           AnswerCase{"currcallsoft", "软件电话正在使用中!"},
                                           AnswerCase{"authfaile", "失败:账号验证失败"},
                                           AnswerCase{"callbacklimit", "请正规使用,恶意呼叫将封号!"},
                                           AnswerCase{"Starcall", ""}, AnswerCase{"", ""}));

// "starcall" hides the visible button 1002 and shows 1003, which was created hidden, and no sound
// plays.
TEST_F(ReplyTest, StartCallbackAcceptedSwapsTheButtons) {
  Dispatch("startcallback,starcall");
  EXPECT_TRUE(windows_.callback.IsItemVisible(1003));
  EXPECT_FALSE(windows_.callback.IsItemVisible(1002));
  EXPECT_TRUE(sounds_.played.empty());
}

class StartMeetmeTest : public ReplyTest, public ::testing::WithParamInterface<AnswerCase> {};

// Unlike startcallback, every startmeetme answer, refusals included, is silent; "ok" leaves the
// pop-up's line empty.
TEST_P(StartMeetmeTest, WritesThePopupsMessageLineWithoutSound) {
  Dispatch(std::string("startmeetme,") + GetParam().word);
  EXPECT_EQ(Text(windows_.meetmeAdd, 1015), GetParam().text);
  EXPECT_TRUE(sounds_.played.empty());
}

INSTANTIATE_TEST_SUITE_P(Words, StartMeetmeTest,
                         ::testing::Values(AnswerCase{"currcallback", "回拨电话正在使用中!"},
                                           AnswerCase{"currcallsoft", "软件电话正在使用中!"},
                                           AnswerCase{"limit", "会议成员数量超过限制!"},
                                           AnswerCase{"meetmelimit", "请正规使用,恶意呼叫将封号!"},
                                           AnswerCase{"ok", ""}));

}  // namespace
