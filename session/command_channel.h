// The service command channel: one line of text, the command word and its
// arguments joined by ",", sent as a SIP MESSAGE to the control user
// "tovrelbox" on the service's server. Tests install a RecordingCommands to
// see the lines instead of sending them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/scoped_swap.h"

// Sends one finished line (UTF-8, as the builders below make it) through the
// engine's default account. "postchannel" goes out in UTF-8; any other line
// goes out in code page 936, which is what the service reads (the lines are
// ASCII in practice, so the bytes do not change). An empty line, or one sent
// before the server is known, is dropped; nothing is reported either way.
void SendServiceCommand(const std::string& line);

// The control user's address: "sip:tovrelbox@" + the server's host:port.
std::string ControlUserUri();

// The bytes of a line as they go over the wire.
std::string CommandWireBytes(const std::string& line);

// The command word and its arguments joined by ",". An argument holding a
// comma, a line break or a NUL would shift the fields the service reads, so
// such a line is not built: the result is empty, and SendServiceCommand drops it.
std::string FormatCommand(std::string_view word, std::initializer_list<std::string_view> arguments);

// The commands, with the SIP user and password taken from g_session.
std::string GetUserInfoCommand();                            // "getuserinfo,user,password"
std::string GetAddrCommand();                                // "getaddr,user,password,user"
std::string PingCommand();                                   // "ping,user"
std::string PostChannelCommand(const std::string& channel);  // empty argument for "语音通道00"
std::string SetBindPhoneCommand();                           // "setbindphone,user,password,tovrel"
std::string StartCallbackCommand(const std::string& ownNumber, const std::string& otherNumber);
std::string CallbackHangupCommand();  // g_session.callbackCallId
std::string StartMeetmeCommand(const std::string& memberNumber);
// Per member, by the member id of the selected row.
std::string MeetmeHangupCommand(const std::string& memberId);
std::string MeetmeNoAudioCommand(const std::string& memberId);
std::string MeetmeAudioCommand(const std::string& memberId);
std::string MeetmeNoWaitCommand(const std::string& memberId);
std::string MeetmeWaitCommand(const std::string& memberId);
// For all members, by the member id of row 0.
std::string MeetmeAllNoAudioCommand(const std::string& firstMemberId);
std::string MeetmeAllAudioCommand(const std::string& firstMemberId);
std::string MeetmeAllNoWaitCommand(const std::string& firstMemberId);
std::string MeetmeAllWaitCommand(const std::string& firstMemberId);

// Test seam: while one exists, every line is recorded and nothing is sent.
class RecordingCommands {
 public:
  RecordingCommands();
  RecordingCommands(const RecordingCommands&) = delete;
  RecordingCommands& operator=(const RecordingCommands&) = delete;

  std::vector<std::string> lines;

 private:
  friend void SendServiceCommand(const std::string& line);
  platform::ScopedSwap<RecordingCommands> installed_;
};
