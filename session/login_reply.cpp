/*
 * Builds the login form, reads the service's comma-separated answer into an HttpLoginReply, turns
 * its result into status-line text and copies an accepted answer into the session.
 * ParseHttpLoginReply comes first; StoreHttpLogin and IsUsableSipAccount only read the reply it
 * fills.
 */
#include "session/login_reply.h"

#include "session/reply_fields.h"
#include "session/sip_account_fields.h"
#include "session/text_conversion.h"

namespace {

constexpr std::size_t kLoginReplyFields = 20;

LoginResult ResultOf(const std::string& word) {
  // Tested in the service's order; the first equal word decides.
  if (word == "infoerror0") return LoginResult::InfoError0;
  if (word == "infoerror") return LoginResult::InfoError;
  if (word == "userlock") return LoginResult::UserLock;
  if (word == "userupdate") return LoginResult::UserUpdate;
  if (word == "ok") return LoginResult::Ok;
  return LoginResult::Other;
}

}  // namespace

HttpForm LoginForm(const std::string& loginName, const std::string& password) {
  return {{"username", Utf8ToCp936Bytes(loginName)}, {"password", Utf8ToCp936Bytes(password)}, {"version", "2.1.2"}};
}

HttpLoginReply ParseHttpLoginReply(const std::string& answer) {
  // The service answers in UTF-8; the fields are read after the conversion
  // to the code page, as the service expects (its byte-order mark becomes
  // "?" in field 0, which is never read), then held as UTF-8 again.
  std::string converted = answer;
  Utf8ToAnsi(converted);
  const std::vector<std::string> fields = SplitFields(converted, kLoginReplyFields);
  // A field the answer lacks reads as empty, so a short answer that holds only fields 0 and 1
  // still yields a reply, with an empty server and empty credentials.
  auto field = [&fields](std::size_t index) {
    std::string value = index < fields.size() ? fields[index] : std::string();
    AnsiToUtf8(value);
    return value;
  };
  HttpLoginReply reply;
  // Fields 1 to 7 and field 9 are read by position; field 8 is never read, and an unknown result
  // word gives LoginResult::Other.
  reply.result = ResultOf(field(1));
  reply.serverHost = field(2);
  reply.serverPort = field(3);
  reply.sipUser = field(4);
  reply.sipPassword = field(5);
  reply.balanceText = field(6);
  reply.planCode = field(7);
  reply.boundPhone = field(9);
  return reply;
}

std::string LoginRefusalText(LoginResult result) {
  switch (result) {
    case LoginResult::Ok:
      return "正在登陆服务器";
    case LoginResult::InfoError:
      return "失败:用户信息错误";
    case LoginResult::UserLock:
      return "帐号已被管理员锁定";
    case LoginResult::UserUpdate:
      return "版本已过期,请访问网站升级";
    case LoginResult::InfoError0:
    case LoginResult::Other:
      return "失败:账号已经登陆";
  }
  // Reached only for a value outside the enumerators, and gives the same text as Other.
  return "失败:账号已经登陆";
}

bool IsUsableSipAccount(const HttpLoginReply& reply) {
  return IsUsableSipAccount(reply.serverHost, reply.serverPort, reply.sipUser, reply.sipPassword);
}

void StoreHttpLogin(const HttpLoginReply& reply, SessionState& session) {
  session.voiceChannel = "语音通道00";
  session.channelFlag = "00";
  session.serverHost = reply.serverHost;
  session.serverPort = reply.serverPort;
  session.sipUser = reply.sipUser;
  session.sipPassword = reply.sipPassword;
  // Joined as host:port, so "h" and "5060" give "h:5060"; an empty port still leaves the colon.
  session.serverAddress = reply.serverHost + ":" + reply.serverPort;
  session.balanceText = reply.balanceText;
  session.balance = LeadingNumber<float>(reply.balanceText);
  session.planCode = reply.planCode;
  session.boundPhone = reply.boundPhone;
}
