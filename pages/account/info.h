// The account-information pop-up (CInfo, dialog 166): the details of the
// logged-in account and five links to the service's account pages. It asks
// the service's information form itself (UserInfoThread); the service's
// "userinfo" reply writes the same labels. Whichever answer comes last stays.
#pragma once

#include <string>
#include <string_view>

#include "platform/toolkit/dialog.h"

inline constexpr int IDC_INFO_MARK = 1001;
inline constexpr int IDC_INFO_LOGIN_NAME = 1033;
inline constexpr int IDC_INFO_BALANCE = 1034;
inline constexpr int IDC_INFO_PLAN = 1035;
inline constexpr int IDC_INFO_EXPIRY = 1036;
inline constexpr int IDC_INFO_PROTECTION = 1037;
inline constexpr int IDC_INFO_MEETME_SIZE = 1038;
inline constexpr int IDC_INFO_LAST_IP = 1039;
inline constexpr int IDC_INFO_LAST_LOGIN = 1040;
inline constexpr int IDC_INFO_REGISTERED = 1041;
inline constexpr int IDC_INFO_CHANGE_PASSWORD = 1006;
inline constexpr int IDC_INFO_SECURITY = 1007;
inline constexpr int IDC_INFO_TOP_UP_RECORDS = 1008;
inline constexpr int IDC_INFO_CALL_RECORDS = 1009;
inline constexpr int IDC_INFO_ONLINE_TOP_UP = 1010;

// The account's details as the labels show them, UTF-8.
struct AccountInfo {
  std::string loginName;
  double balance = 0;
  std::string plan;
  std::string expiry;
  std::string protection;
  std::string lastIp;
  std::string lastLogin;
  std::string registered;
  std::string meetmeSize;
};

// The answer of the information form: "word,login,balance,plan,expiry,
// protection,last IP,last login,registered,conference size" in UTF-8. Empty
// fields vanish, missing ones read empty, the protection is shown as sent.
AccountInfo AccountInfoFromAnswer(std::string_view answer);

// Writes the nine labels, each with its prefix (and unit), into `dialog`:
// the pop-up, or what stands in for it.
void ShowAccountInfo(platform::CDialog& dialog, const AccountInfo& info);

class CInfo : public platform::CDialog {
  Q_OBJECT

 public:
  CInfo();
  ~CInfo() override;

  // The answer of this dialog's own request.
  void OnUserInfoAnswer(const std::string& answer);

  void OnStnClickedChangePassword();
  void OnStnClickedSecurity();
  void OnStnClickedTopUpRecords();
  void OnStnClickedCallRecords();
  void OnStnClickedOnlineTopUp();

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  void OnClose() override;
  bool PreTranslateMessage(QKeyEvent& event) override;
};

// Posts the login to the information form; the answer goes to `asker` while
// it is the open information dialog, and is dropped otherwise.
void UserInfoThread(CInfo& asker);
