// The shared dial rules: one table of typed numbers per window, the balance
// gate, the codec choice and the recent-number boxes on a real database.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>

#include "pages/calling/dial_rules.h"
#include "session/database.h"
#include "session/session_state.h"
#include "tests/support/test_run.h"

namespace {

using V = DialVariant;

// Exactly one of number and refusal is set: number when the typed text must be accepted, refusal
// when it must be refused.
struct NumberCase {
  V variant;
  const char* typed;
  const char* number;   // accepted: the normalised number
  const char* refusal;  // refused: the text
};

// Refusal texts shared by several windows in the table below.
constexpr const char* kFormat = "您输入的号码格式错误!";
constexpr const char* kArea = "固定电话必须+区号!";
constexpr const char* kDigits = "您输入的号码含有非数字!";

// Softphone rows: "8000" and "8009" pass, with the "(免费客服)" suffix stripped, while "8001" does
// not; seven digits are refused and nine are kept as typed; an eleven-digit number starting with 1
// gains a leading zero; ten digits starting with 1 and eight starting with 2 need an area code; a
// space or letters are refused as non-digits; eighteen digits pass and nineteen fail. ThreeWay
// allows fifteen digits but not sixteen, and refuses "8000".
const NumberCase kNumberCases[] = {
    {V::Softphone, "", nullptr, "您输入您要拨打的号码!"},
    {V::Softphone, "8000(免费客服)", "8000", nullptr},
    {V::Softphone, "8000", "8000", nullptr},
    {V::Softphone, "8009", "8009", nullptr},
    {V::Softphone, "8001", nullptr, kFormat},
    {V::Softphone, "1234567", nullptr, kFormat},
    {V::Softphone, "123456789", "123456789", nullptr},
    {V::Softphone, "13912345678", "013912345678", nullptr},
    {V::Softphone, "1391234567", nullptr, kArea},
    {V::Softphone, "21123456", nullptr, kArea},
    {V::Softphone, "0211234 5678", nullptr, kDigits},
    {V::Softphone, "139123456ab", nullptr, kDigits},
    {V::Softphone, "012345678901234567", "012345678901234567", nullptr},
    {V::Softphone, "0123456789012345678", nullptr, kFormat},
    {V::ThreeWay, "", nullptr, "您输入您要拨打的号码!"},
    {V::ThreeWay, "8000", nullptr, kFormat},
    {V::ThreeWay, "123456789", nullptr, kArea},
    {V::ThreeWay, "13912345678", "013912345678", nullptr},
    {V::ThreeWay, "012345678901234", "012345678901234", nullptr},
    {V::ThreeWay, "0123456789012345", nullptr, kFormat},
    {V::CallbackOwn, "", nullptr, "您输入你的电话号码!"},
    {V::CallbackOwn, "0211234", nullptr, "您输入的你的号码错误!"},
    {V::CallbackOwn, "123456789", nullptr, kArea},
    {V::CallbackOwn, "0123456789012345678", nullptr, kFormat},
    {V::CallbackOther, "", nullptr, "您输入对方电话号码!"},
    {V::CallbackOther, "0211234", nullptr, kFormat},
    {V::CallbackOther, "0123456789012345678", nullptr, "您输入的号码错误!"},
    {V::CallbackOther, "02112345678", "02112345678", nullptr},
    {V::AddMember, "", nullptr, "您输入成员电话号码!"},
    {V::AddMember, "0211234", nullptr, "您输入成员号码错误!"},
    {V::AddMember, "0123456789012345678", nullptr, kFormat},
    {V::AddMember, "13912345678", "013912345678", nullptr},
};

TEST(ValidateDialNumber, EachWindowAppliesItsRules) {
  for (const NumberCase& c : kNumberCases) {
    // The variant is printed as its number next to the typed text, so a failing row can be found
    // in the table.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.variant)) + " '" + c.typed + "'");
    const DialNumber result = ValidateDialNumber(c.variant, c.typed);
    if (c.number) {
      ASSERT_TRUE(result.accepted()) << result.refusal->text;
      EXPECT_EQ(result.number, c.number);
    } else {
      ASSERT_FALSE(result.accepted()) << result.number;
      EXPECT_EQ(result.refusal->text, c.refusal);
      // Every refusal in the table is also expected to request the error sound.
      EXPECT_TRUE(result.refusal->errorSound);
    }
  }
}

// The own number "13912345678" is normalised to "013912345678", equal to the other number as
// typed, so the two count as the same once normalised.
TEST(ValidateDialNumber, TheCallbackNumbersMustDifferOnceNormalised) {
  const auto own = ValidateDialNumber(V::CallbackOwn, "13912345678");
  const auto other = ValidateDialNumber(V::CallbackOther, "013912345678");
  const auto refusal = CheckCallbackNumbersDiffer(own.number, other.number);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->text, "您的号码与对方号码不能相同!");
}

// For the softphone, "8000" passes on a zero balance but "8009" does not, and 0.09 is refused
// while 0.1 passes. ThreeWay refuses silently, while the other variants shown refuse with the
// error sound.
TEST(CheckBalanceGate, OnlyTheSoftphonesFreeNumberPassesWithoutBalance) {
  struct Case {
    V variant;
    const char* number;
    float balance;
    bool refused;
    bool sound;
  };
  const Case cases[] = {
      {V::Softphone, "8000", 0.0f, false, false},       {V::Softphone, "8009", 0.0f, true, true},
      {V::Softphone, "02112345678", 0.09f, true, true}, {V::Softphone, "02112345678", 0.1f, false, false},
      {V::ThreeWay, "8000", 0.0f, true, false},         {V::CallbackOwn, "8000", 0.0f, true, true},
      {V::AddMember, "02112345678", -1.0f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const auto refusal = CheckBalanceGate(c.variant, c.number, c.balance);
    ASSERT_EQ(refusal.has_value(), c.refused);
    if (refusal) {
      EXPECT_EQ(refusal->text, "您的账户余额不足");
      EXPECT_EQ(refusal->errorSound, c.sound);
    }
  }
}

// A nine-digit number raises SPEEX/16000 to 200, and an area-coded one raises PCMA/8000 and drops
// SPEEX below 200; each call leaves only its own codec at 200.
TEST(CodecPreference, TheLatestChoiceWins) {
  FakeEngine engine;
  CodecPreference(engine, "123456789");
  EXPECT_EQ(engine.CodecPriority("SPEEX/16000"), 200);
  CodecPreference(engine, "02112345678");
  EXPECT_EQ(engine.CodecPriority("PCMA/8000"), 200);
  EXPECT_LT(engine.CodecPriority("SPEEX/16000"), 200);
  CodecPreference(engine, "123456789");
  EXPECT_EQ(engine.CodecPriority("SPEEX/16000"), 200);
  EXPECT_LT(engine.CodecPriority("PCMA/8000"), 200);
}

class RecentNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run_.Valid());
    g_session.loginName = "alice";
    g_db.Open("db.s3db");
  }
  // Values are passed as bound parameters; every row is a "soft" call, for alice unless another
  // user is given.
  void Call(const std::string& number, const std::string& user = "alice") {
    g_db.ExecuteSql("INSERT INTO usercdr(callphone,username,calltype) VALUES(?,?,?)",
                    {number, user, std::string("soft")});
  }
  static std::vector<std::string> Items(const QComboBox& box) {
    std::vector<std::string> items;
    for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
    return items;
  }

  TestRun run_;
};

// 0211 is called first, then 0212, then 0211 again, so ordering by first call gives 0213, 0212,
// 0211; bob's 0999 is left out because it is not the logged-in user's.
TEST_F(RecentNumbers, DistinctNumbersByTheirFirstCallLatestFirst) {
  Call("0211");
  Call("0212");
  Call("0211");  // called again: keeps the place of its first call
  Call("0999", "bob");
  Call("0213");
  QComboBox box;
  box.setEditable(true);
  box.setEditText("02");
  FillRecentNumbers(box, RecentBox::Softphone);
  EXPECT_EQ(Items(box), (std::vector<std::string>{"8000(免费客服)", "0213", "0212", "0211"}));
  EXPECT_EQ(box.currentText(), "02") << "typed text put back";

  box.setEditText("02");
  // The three-way box has no leading entry and drops the typed text, unlike the softphone box.
  FillRecentNumbers(box, RecentBox::ThreeWay);
  EXPECT_EQ(Items(box), (std::vector<std::string>{"0213", "0212", "0211"}));
  EXPECT_EQ(box.currentText(), "") << "the pad's box is emptied";

  // The callback box starts with the address-book entry.
  FillRecentNumbers(box, RecentBox::Callback);
  EXPECT_EQ(box.itemText(0), "从通讯录选择号码...");
}

// Forty-five calls, 01000 to 01044; only the latest forty remain, newest first, so item 39 is
// 01044 minus 39, that is 01005.
TEST_F(RecentNumbers, AtMostFortyNumbers) {
  for (int i = 0; i < 45; ++i) Call("0" + std::to_string(1000 + i));
  QComboBox box;
  box.setEditable(true);
  FillRecentNumbers(box, RecentBox::ThreeWay);
  ASSERT_EQ(box.count(), 40);
  EXPECT_EQ(box.itemText(0), "01044");
  EXPECT_EQ(box.itemText(39), "01005");
}

// The rows belong to alice, so nothing matches this name; if the quotes were read as SQL, the
// condition would match every row.
TEST_F(RecentNumbers, AQuoteInTheLoginNameIsJustText) {
  g_session.loginName = "x' OR '1'='1";
  Call("0211");
  QComboBox box;
  box.setEditable(true);
  FillRecentNumbers(box, RecentBox::ThreeWay);
  EXPECT_EQ(box.count(), 0);
}

}  // namespace
