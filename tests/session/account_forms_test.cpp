// The account pages' forms in the bytes the service reads, and the answers
// they compare.
#include <gtest/gtest.h>

#include "session/account_forms.h"
#include "session/text_conversion.h"

namespace {

// Shorthand for the code page 936 bytes of a UTF-8 literal, the form the service reads.
std::string Cp936(const char* utf8) { return Utf8ToCp936Bytes(utf8); }

// The list form converts both login fields to code page 936. The add form converts the username
// but keeps the contact name's UTF-8 bytes as given.
TEST(AccountForms, TheAddressFormsSendTheLoginInCodePage936AndTheContactInUtf8) {
  EXPECT_EQ(AddressListForm("张三", "密码"),
            (HttpForm{{"cmd", "list"}, {"username", Cp936("张三")}, {"password", Cp936("密码")}}));
  EXPECT_EQ(AddressAddForm("张三", "pw", "李四&'", "138"), (HttpForm{{"cmd", "add"},
                                                                     {"username", Cp936("张三")},
                                                                     {"password", "pw"},
                                                                     {"addrname", "李四&'"},
                                                                     {"addrphone", "138"}}));
  EXPECT_EQ(AddressDeleteForm("u", "p", "n", "1").front(), (std::pair<std::string, std::string>{"cmd", "del"}));
  // EncodeForm percent-encodes '&' as %26 and '=' as %3D and joins the fields with '&' in their
  // given order.
  EXPECT_EQ(EncodeForm(AddressAddForm("u", "p", "A&B=C", "1")),
            "cmd=add&username=u&password=p&addrname=A%26B%3DC&addrphone=1")
      << "a value's '&' stays inside its field";
}

TEST(AccountForms, TheInformationAndBindingFormsSendTheLoginInCodePage936) {
  EXPECT_EQ(UserInfoForm("张三", "密码"), (HttpForm{{"username", Cp936("张三")}, {"password", Cp936("密码")}}));
  EXPECT_EQ(EncodeForm(BindPhoneForm("u", "a&b", "13900000001")), "username=u&password=a%26b&bindphone=13900000001");
}

// The pairs must come in exactly this order. The card charge form starts with action "acct", and
// its last value, the card password, is sent in code page 936.
TEST(AccountForms, SmsAndCardFormsInTheirOrder) {
  EXPECT_EQ(SmsForm("60001", "tok", "13800000001", "你好，"),
            (HttpForm{{"uaid", "60001"}, {"pass", "tok"}, {"phone", "13800000001"}, {"msg", "你好，"}}));
  EXPECT_EQ(CardForm(CardAction::Check, "60001", "tok", "123", "pw"),
            (HttpForm{{"action", "check"}, {"uaid", "60001"}, {"pass", "tok"}, {"acctid", "123"}, {"acctpass", "pw"}}));
  EXPECT_EQ(CardForm(CardAction::Charge, "u", "t", "1", "密").front().second, "acct");
  EXPECT_EQ(CardForm(CardAction::Charge, "u", "t", "1", "密").back().second, Cp936("密"));
}

TEST(AccountForms, AnswersAreComparedAfterTheirConversion) {
  struct Case {
    std::string answer;
    bool ok;
    bool submitted;
    bool charged;
    bool alreadyBound = false;
  };
  const std::string bom = "\xEF\xBB\xBF";
  // "ok" matches only behind the byte-order mark or a leading '?'. "短信提交完成" and "yesbindphone"
  // match only behind the mark. The recharge text matches only in code page 936. A trailing CRLF
  // makes any of them fail.
  const Case cases[] = {
      {bom + "ok", true, false, false},
      {"?ok", true, false, false},
      {"ok", false, false, false},
      {bom + "ok\r\n", false, false, false},
      {bom + "短信提交完成", false, true, false},
      {"短信提交完成", false, false, false},
      {Cp936("充值完成"), false, false, true},
      {"充值完成", false, false, false},
      {Cp936("充值完成") + "\r\n", false, false, false},
      {bom + "yesbindphone", false, false, false, true},
      {"yesbindphone", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Every answer goes through all four checks, so each row also shows that the other three stay
    // false.
    EXPECT_EQ(IsOkAnswer(c.answer), c.ok);
    EXPECT_EQ(IsSmsSubmittedAnswer(c.answer), c.submitted);
    EXPECT_EQ(IsRechargeDoneAnswer(c.answer), c.charged);
    EXPECT_EQ(IsAlreadyBoundAnswer(c.answer), c.alreadyBound);
  }
  // CardAnswerText turns a code page 936 answer back into UTF-8 text.
  EXPECT_EQ(CardAnswerText(Cp936("此卡已被使用")), "此卡已被使用");
}

}  // namespace
