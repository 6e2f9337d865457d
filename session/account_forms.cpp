#include "session/account_forms.h"

#include "session/text_conversion.h"

namespace {

std::string Cp936(const std::string& utf8) { return Utf8ToCp936Bytes(utf8); }

std::string AfterConversion(std::string_view answer) {
  std::string text(answer);
  Utf8ToAnsi(text);
  return text;
}

HttpForm AddressForm(const char* command, const std::string& loginName,
                     const std::string& password) {
  return {{"cmd", command}, {"username", Cp936(loginName)}, {"password", Cp936(password)}};
}

HttpForm AddressContactForm(const char* command, const std::string& loginName,
                            const std::string& password, const std::string& name,
                            const std::string& phone) {
  HttpForm form = AddressForm(command, loginName, password);
  form.emplace_back("addrname", name);
  form.emplace_back("addrphone", phone);
  return form;
}

}  // namespace

HttpForm AddressListForm(const std::string& loginName, const std::string& password) {
  return AddressForm("list", loginName, password);
}

HttpForm AddressAddForm(const std::string& loginName, const std::string& password,
                        const std::string& name, const std::string& phone) {
  return AddressContactForm("add", loginName, password, name, phone);
}

HttpForm AddressDeleteForm(const std::string& loginName, const std::string& password,
                           const std::string& name, const std::string& phone) {
  return AddressContactForm("del", loginName, password, name, phone);
}

HttpForm SmsForm(const std::string& sipUser, const std::string& token,
                 const std::string& recipient, const std::string& text) {
  return {{"uaid", Cp936(sipUser)}, {"pass", token}, {"phone", Cp936(recipient)}, {"msg", text}};
}

HttpForm CardForm(CardAction action, const std::string& sipUser, const std::string& token,
                  const std::string& cardNumber, const std::string& cardPassword) {
  return {{"action", action == CardAction::Check ? "check" : "acct"},
          {"uaid", Cp936(sipUser)},
          {"pass", token},
          {"acctid", Cp936(cardNumber)},
          {"acctpass", Cp936(cardPassword)}};
}

bool IsOkAnswer(std::string_view answer) { return AfterConversion(answer) == "?ok"; }

bool IsSmsSubmittedAnswer(std::string_view answer) {
  return AfterConversion(answer) == Cp936("?短信提交完成");
}

bool IsRechargeDoneAnswer(std::string_view answer) { return answer == Cp936("充值完成"); }

std::string CardAnswerText(std::string_view answer) {
  std::string text(answer);
  AnsiToUtf8(text);
  return text;
}
