/*
 * Builds the field lists the account pages post to the service and recognizes the service's fixed
 * answers. Forms that carry the login start from LoginFields, so username and password come first,
 * and the address forms put "cmd" ahead of them. Only the fields the service reads in code page
 * 936 go through Cp936; contact names and numbers, tokens and SMS text pass unchanged. The answer
 * checks convert the answer the same way before comparing, except the recharge check, which
 * compares the raw answer with the converted phrase.
 */
#include "session/account_forms.h"

#include "session/service_text.h"
#include "session/text_conversion.h"

namespace {

// Answers are compared after the same conversion: that is how the service's
// own clients read them.
std::string Cp936(std::string_view utf8) { return Utf8ToCp936Bytes(utf8); }

// The login as the forms that take it send it: the name and the typed password.
HttpForm LoginFields(const std::string& loginName, const std::string& password) {
  // Both values are converted, so a password with non-ASCII characters is sent as its code page
  // 936 bytes.
  return {{"username", Cp936(loginName)}, {"password", Cp936(password)}};
}

HttpForm AddressForm(const char* command, const std::string& loginName, const std::string& password) {
  HttpForm form = {{"cmd", command}};
  // Moving each field onto the end gives the order cmd, username, password.
  for (auto& field : LoginFields(loginName, password)) form.push_back(std::move(field));
  return form;
}

HttpForm AddressContactForm(const char* command, const std::string& loginName, const std::string& password,
                            const std::string& name, const std::string& phone) {
  HttpForm form = AddressForm(command, loginName, password);
  form.emplace_back("addrname", name);
  form.emplace_back("addrphone", phone);
  return form;
}

}  // namespace

HttpForm AddressListForm(const std::string& loginName, const std::string& password) {
  return AddressForm("list", loginName, password);
}

HttpForm AddressAddForm(const std::string& loginName, const std::string& password, const std::string& name,
                        const std::string& phone) {
  return AddressContactForm("add", loginName, password, name, phone);
}

HttpForm AddressDeleteForm(const std::string& loginName, const std::string& password, const std::string& name,
                           const std::string& phone) {
  return AddressContactForm("del", loginName, password, name, phone);
}

HttpForm UserInfoForm(const std::string& loginName, const std::string& password) {
  return LoginFields(loginName, password);
}

HttpForm BindPhoneForm(const std::string& loginName, const std::string& password, const std::string& phone) {
  HttpForm form = LoginFields(loginName, password);
  form.emplace_back("bindphone", Cp936(phone));
  return form;
}

HttpForm SmsForm(const std::string& sipUser, const std::string& token, const std::string& recipient,
                 const std::string& text) {
  return {{"uaid", Cp936(sipUser)}, {"pass", token}, {"phone", Cp936(recipient)}, {"msg", text}};
}

HttpForm CardForm(CardAction action, const std::string& sipUser, const std::string& token,
                  const std::string& cardNumber, const std::string& cardPassword) {
  // Any action other than Check, that is Charge, sends "acct".
  return {{"action", action == CardAction::Check ? "check" : "acct"},
          {"uaid", Cp936(sipUser)},
          {"pass", token},
          {"acctid", Cp936(cardNumber)},
          {"acctpass", Cp936(cardPassword)}};
}

bool IsOkAnswer(std::string_view answer) { return Cp936(answer) == "?ok"; }

bool IsAlreadyBoundAnswer(std::string_view answer) { return Cp936(answer) == "?yesbindphone"; }

// Both sides go through the conversion, so the Chinese phrase is compared as code page 936 bytes
// on each side.
bool IsSmsSubmittedAnswer(std::string_view answer) { return Cp936(answer) == Cp936("?短信提交完成"); }

// Only the literal is converted here: the answer must already arrive as the same code page 936
// bytes, byte for byte.
bool IsRechargeDoneAnswer(std::string_view answer) { return answer == Cp936("充值完成"); }

std::string CardAnswerText(std::string_view answer) { return FromServiceCp936(std::string(answer)); }
