// Fuzzes the login answers and the check on the account they carry. Each
// input is read as the HTTP login answer and as a command-channel reply (a
// "userlogin" one when it starts so). Whatever the check lets through must be
// a server and user the engine can be given; everything read must be UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "session/login_reply.h"
#include "session/reply_fields.h"
#include "session/session_state.h"
#include "session/sip_account_fields.h"
#include "session/sip_login_reply.h"
#include "session/text_conversion.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

void CheckAccount(const std::string& host, const std::string& port, const std::string& user,
                  const std::string& password, bool usable) {
  Require(IsUtf8(host) && IsUtf8(port) && IsUtf8(user) && IsUtf8(password));
  if (!usable) return;
  Require(!host.empty() && host.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") == std::string::npos);
  Require(!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos);
  const int number = std::stoi(port);
  Require(number >= 1 && number <= 65535);
  Require(!user.empty());
  Require(("sip:" + host + ":" + port).size() <= kMaxAccountUriLength);
  // Lengths count code page 936 bytes, as the program's texts do.
  Require(("<sip:@:>" + host + port).size() + Cp936Length(user) <= kMaxAccountUriLength);
  Require(Cp936Length(user) <= kMaxSipUserLength);
  Require(Cp936Length(password) <= kMaxSipPasswordLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);

  const HttpLoginReply http = ParseHttpLoginReply(answer);
  CheckAccount(http.serverHost, http.serverPort, http.sipUser, http.sipPassword, IsUsableSipAccount(http));
  Require(IsUtf8(http.balanceText) && IsUtf8(http.planCode) && IsUtf8(http.boundPhone));
  static_cast<void>(LoginRefusalText(http.result));
  SessionState session;
  StoreHttpLogin(http, session);
  Require(session.serverAddress == http.serverHost + ":" + http.serverPort);

  const SipLoginReply sip = ParseSipLoginReply(ReplyFields(answer));
  CheckAccount(sip.serverHost, sip.serverPort, sip.sipUser, sip.sipPassword, IsUsableSipAccount(sip));
  Require(IsUtf8(sip.voiceChannel));
  StoreSipLogin(sip, session);
  Require(session.channelFlag == "00" || session.channelFlag == "01");
  return 0;
}
