// The login answer of the service's login form, and the form itself.
#pragma once

#include <string>

#include "session/http_post.h"
#include "session/session_state.h"

enum class LoginResult { Ok, InfoError0, InfoError, UserLock, UserUpdate, Other };

struct HttpLoginReply {
  LoginResult result = LoginResult::Other;
  std::string serverHost;
  std::string serverPort;
  std::string sipUser;
  std::string sipPassword;
  std::string balanceText;
  std::string planCode;
  std::string boundPhone;
};

// "username=..&password=..&version=2.1.2": the name and the password in
// code page 936, the bytes the service reads, percent-encoded by HttpPost.
HttpForm LoginForm(const std::string& loginName, const std::string& password);

// Splits the answer (UTF-8 as received) the way the service writes it: comma
// separated, empty fields vanish, at most 20 kept; field 1 is the result.
HttpLoginReply ParseHttpLoginReply(const std::string& answer);

// The status-line text of a refusal.
std::string LoginRefusalText(LoginResult result);

// Whether an "ok" answer's server and credentials can make the SIP account.
bool IsUsableSipAccount(const HttpLoginReply& reply);

// Stores an "ok" answer: credentials, server, balance, plan, bound number,
// and no voice channel yet.
void StoreHttpLogin(const HttpLoginReply& reply, SessionState& session);
