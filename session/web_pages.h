// Every web page and form endpoint of the service, on its host. The two hosts
// come from "service.ini" in the current directory:
//   [hosts]
//   service=http://127.0.0.1:8080
//   web=https://www.example.net
// (scheme http or https, host, optional port). Without the file the
// placeholders below apply, which name no real host.
#pragma once

#include <string>

namespace WebPages {

inline constexpr const char* kSettingsFile = "service.ini";
inline constexpr const char* kDefaultServiceHost = "http://service.kivola.invalid";
inline constexpr const char* kDefaultWebHost = "http://www.kivola.invalid";

// "scheme://host[:port]", no trailing "/".
std::string ServiceHost();
std::string WebHost();

// "type=<type>&uaid=<user>&pass=<token>"; the user is percent-encoded.
std::string TokenQuery(const std::string& type, const std::string& sipUser, const std::string& sipPassword);

// Pages opened in the browser. The token pages take the SIP user and password
// from g_session.
std::string Registration();            // web host, "zhuche.php"
std::string Website();                 // web host, root
std::string RecoverPassword();         // service host, "get_password.php"
std::string InfoEditPassword();        // web host, softlogin type=editpass
std::string InfoPasswordProtection();  // web host, softlogin type=passqf
std::string InfoAccountList();         // web host, softlogin type=acctlist
std::string InfoCallRecords();         // web host, softlogin type=cdrlist
std::string InfoAccount();             // web host, softlogin type=acct
std::string TopUpAccount();            // service host, softlogin type=acct
std::string ConferencePage();          // service host, softlogin type=meetme
std::string CallRecordPage();          // service host, softlogin type=cdrlist
std::string NewsPage();                // service host, softlogin type=psad
std::string CustomerService();         // service host, "kefu/kf.php?mod=client&cid=kivola"
std::string MobilePage();              // service host, "mobile.php"
std::string SystemClosed();            // service host, "systemclose.php"

// Form endpoints.
std::string LoginForm();      // service host, "/service/sipualogin.php"
std::string AddressForm();    // service host, "/service/getaddress.php"
std::string BindPhoneForm();  // service host, "/service/setbindphone.php"
std::string SmsForm();        // service host, "/service/softsendsms.php"
std::string TopUpForm();      // service host, "softacctcard.php"
std::string UserInfoForm();   // web host, "/service/getuserinfo.php"

}  // namespace WebPages
