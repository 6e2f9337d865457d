/*
 * Turns the service's split "ok" reply into a SipLoginReply, checks whether its server and
 * credentials can make a SIP account, and copies it into the session. The two later functions read
 * only what ParseSipLoginReply produced.
 */
#include "session/sip_login_reply.h"

#include "session/login_reply.h"
#include "session/service_text.h"
#include "session/sip_account_fields.h"

// Reads fields 3 to 11 by index, so the reply must hold at least 12 fields; field 9 is not read.
SipLoginReply ParseSipLoginReply(const ReplyFields& fields) {
  SipLoginReply reply;
  reply.sipUser = FromServiceCp936(fields[3]);
  reply.sipPassword = FromServiceCp936(fields[4]);
  reply.serverHost = FromServiceCp936(fields[5]);
  reply.serverPort = FromServiceCp936(fields[6]);
  reply.balanceText = FromServiceCp936(fields[7]);
  reply.planCode = FromServiceCp936(fields[8]);
  reply.boundPhone = FromServiceCp936(fields[10]);
  reply.voiceChannel = fields[11] == "(null)" ? std::string(kNoVoiceChannel) : FromServiceUtf8(fields[11]);
  return reply;
}

bool IsUsableSipAccount(const SipLoginReply& reply) {
  return IsUsableSipAccount(reply.serverHost, reply.serverPort, reply.sipUser, reply.sipPassword);
}

void StoreSipLogin(const SipLoginReply& reply, SessionState& session) {
  session.sipUser = reply.sipUser;
  session.sipPassword = reply.sipPassword;
  session.serverHost = reply.serverHost;
  session.serverPort = reply.serverPort;
  session.serverAddress = reply.serverHost + ":" + reply.serverPort;
  session.balanceText = reply.balanceText;
  session.balance = LeadingNumber<float>(reply.balanceText);
  session.planCode = reply.planCode;
  session.boundPhone = reply.boundPhone;
  session.voiceChannel = reply.voiceChannel;
  session.channelFlag = reply.voiceChannel == kNoVoiceChannel ? "00" : "01";
}
