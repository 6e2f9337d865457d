// The login result that the service's "userlogin" reply carries over the
// command channel. Its fields come in another order than the HTTP login
// answer's: the SIP credentials before the server.
#pragma once

#include <string>

#include "session/reply_fields.h"
#include "session/session_state.h"

struct SipLoginReply {
  std::string sipUser;       // field 3
  std::string sipPassword;   // field 4
  std::string serverHost;    // field 5
  std::string serverPort;    // field 6
  std::string balanceText;   // field 7
  std::string planCode;      // field 8
  std::string boundPhone;    // field 10
  std::string voiceChannel;  // field 11, "(null)" read as "语音通道00"
};

// The voice channel that means "none".
inline constexpr char kNoVoiceChannel[] = "语音通道00";

// Reads an "ok" reply. Fields 3 to 10 come in code page 936 and field 11 in
// UTF-8; all are held as UTF-8 afterwards.
SipLoginReply ParseSipLoginReply(const ReplyFields& fields);

// Whether the reply's server and credentials can make the SIP account.
bool IsUsableSipAccount(const SipLoginReply& reply);

// Stores the reply in the session: credentials, server and its address,
// balance (text as received and its value), plan, bound number, voice
// channel and the channel flag ("00" for no channel, else "01").
void StoreSipLogin(const SipLoginReply& reply, SessionState& session);
