#include "session/web_pages.h"

#include <QSettings>
#include <QString>
#include <QUrl>

#include "session/http_post.h"
#include "session/md5.h"
#include "session/session_state.h"
#include "session/text_conversion.h"

namespace WebPages {

namespace {

// A host setting reduced to "scheme://host[:port]"; anything but an http or
// https address with a host falls back to the placeholder.
std::string ReadHost(const char* key, const char* fallback) {
  // The file name is relative, so it is looked up in the process's current directory.
  const QSettings settings(QString::fromLatin1(kSettingsFile), QSettings::IniFormat);
  QString value = settings.value(QStringLiteral("hosts/") + QLatin1String(key)).toString().trimmed();
  if (value.isEmpty()) return fallback;
  if (!value.contains(QStringLiteral("://"))) value.prepend(QStringLiteral("http://"));
  const QUrl url(value, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
    return fallback;
  }
  return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toString(QUrl::FullyEncoded)
      .toStdString();
}

// Adds the "/" itself, since ReadHost's result never ends in one.
std::string On(const std::string& host, const char* path) { return host + "/" + path; }

std::string TokenPage(const std::string& host, const char* type) {
  // Reads g_session when called, so the token pages carry whatever credentials the last
  // StoreSipLogin left, or empty ones before any login.
  return host + "/softlogin.php?" + TokenQuery(type, g_session.sipUser, g_session.sipPassword);
}

}  // namespace

std::string ServiceHost() { return ReadHost("service", kDefaultServiceHost); }
std::string WebHost() { return ReadHost("web", kDefaultWebHost); }

std::string TokenQuery(const std::string& type, const std::string& sipUser, const std::string& sipPassword) {
  // The service reads the user in code page 936, as it digests it.
  return "type=" + type + "&uaid=" + PercentEncode(Utf8ToCp936Bytes(sipUser)) +
         "&pass=" + MakeWebToken(sipPassword, sipUser);
}

std::string Registration() { return On(WebHost(), "zhuche.php"); }
// The root page needs the slash added here, since the host string has none.
std::string Website() { return WebHost() + "/"; }
std::string RecoverPassword() { return On(ServiceHost(), "get_password.php"); }
std::string InfoEditPassword() { return TokenPage(WebHost(), "editpass"); }
std::string InfoPasswordProtection() { return TokenPage(WebHost(), "passqf"); }
std::string InfoAccountList() { return TokenPage(WebHost(), "acctlist"); }
std::string InfoCallRecords() { return TokenPage(WebHost(), "cdrlist"); }
std::string InfoAccount() { return TokenPage(WebHost(), "acct"); }
// Same "acct" type as InfoAccount, but on the service host instead of the web host.
std::string TopUpAccount() { return TokenPage(ServiceHost(), "acct"); }
std::string ConferencePage() { return TokenPage(ServiceHost(), "meetme"); }
std::string CallRecordPage() { return TokenPage(ServiceHost(), "cdrlist"); }
std::string NewsPage() { return TokenPage(ServiceHost(), "psad"); }
std::string CustomerService() { return On(ServiceHost(), "kefu/kf.php?mod=client&cid=kivola"); }
std::string MobilePage() { return On(ServiceHost(), "mobile.php"); }
std::string SystemClosed() { return On(ServiceHost(), "systemclose.php"); }

std::string LoginForm() { return On(ServiceHost(), "service/sipualogin.php"); }
std::string AddressForm() { return On(ServiceHost(), "service/getaddress.php"); }
std::string BindPhoneForm() { return On(ServiceHost(), "service/setbindphone.php"); }
std::string SmsForm() { return On(ServiceHost(), "service/softsendsms.php"); }
std::string TopUpForm() { return On(ServiceHost(), "softacctcard.php"); }
std::string UserInfoForm() { return On(WebHost(), "service/getuserinfo.php"); }

}  // namespace WebPages
