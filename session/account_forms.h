// The account pages' forms to the service and the answers they compare.
// Values are given as the program holds them (UTF-8) and come out in the
// encoding the service reads each field in: the login name, the typed
// password, card numbers and passwords and the SMS recipient in code page
// 936, contact names and numbers and the SMS text in UTF-8. HttpPost
// percent-encodes them, so a "&" or "=" in a value stays inside its field.
#pragma once

#include <string>
#include <string_view>

#include "session/http_post.h"

// "/service/getaddress.php".
HttpForm AddressListForm(const std::string& loginName, const std::string& password);
HttpForm AddressAddForm(const std::string& loginName, const std::string& password, const std::string& name,
                        const std::string& phone);
HttpForm AddressDeleteForm(const std::string& loginName, const std::string& password, const std::string& name,
                           const std::string& phone);

// "/service/getuserinfo.php" (on the web host): the login alone.
HttpForm UserInfoForm(const std::string& loginName, const std::string& password);
// "/service/setbindphone.php": the login and the mobile number to bind.
HttpForm BindPhoneForm(const std::string& loginName, const std::string& password, const std::string& phone);

// "/service/softsendsms.php": uaid, pass (the web token), phone, msg.
HttpForm SmsForm(const std::string& sipUser, const std::string& token, const std::string& recipient,
                 const std::string& text);

// "softacctcard.php": action "check" or "acct", uaid, pass, acctid, acctpass.
enum class CardAction { Check, Charge };
HttpForm CardForm(CardAction action, const std::string& sipUser, const std::string& token,
                  const std::string& cardNumber, const std::string& cardPassword);

// The service's "ok" behind its byte-order mark, compared as the program
// always has: after the answer's conversion to code page 936 ("?ok").
bool IsOkAnswer(std::string_view answer);
// The binding endpoint's word for a number bound already, "?yesbindphone"
// after the conversion.
bool IsAlreadyBoundAnswer(std::string_view answer);
// The SMS endpoint's confirmation, "?短信提交完成" after the conversion.
bool IsSmsSubmittedAnswer(std::string_view answer);
// The card endpoint answers in code page 936 and is used as received: only
// exactly "充值完成" is a charged card.
bool IsRechargeDoneAnswer(std::string_view answer);
// A card answer as the page shows it.
std::string CardAnswerText(std::string_view answer);
