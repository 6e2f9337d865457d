/*
 * Builds service command lines and sends them. FormatCommand joins a word and its arguments with
 * ",", and gives back an empty line when any argument is unsafe. SendServiceCommand drops an empty
 * line. If a RecordingCommands is installed in Recorder(), the line is stored in its lines and not
 * sent. Otherwise it goes to ControlUserUri() through the engine's default account, after
 * CommandWireBytes picks its encoding. A RecordingCommands constructor passes Recorder()'s slot
 * and itself to installed_.
 */
#include "session/command_channel.h"

#include <algorithm>

#include "session/session_state.h"
#include "session/sip_agent.h"
#include "session/text_conversion.h"

namespace {

// The one slot SendServiceCommand checks before sending; nullptr means lines go out.
RecordingCommands*& Recorder() {
  static RecordingCommands* current = nullptr;
  return current;
}

constexpr std::string_view kNoChannel = "语音通道00";

bool IsSafeArgument(std::string_view argument) {
  // The view is built with length 4 so the NUL is among the searched characters; the bare literal
  // would end before it.
  return argument.find_first_of(std::string_view(",\r\n\0", 4)) == std::string_view::npos;
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// With no comma, find gives npos and substr keeps the whole line, so "ping" and "ping,u" both
// yield "ping".
std::string_view WordOf(std::string_view line) { return line.substr(0, line.find(',')); }

}  // namespace

RecordingCommands::RecordingCommands() : installed_(Recorder(), this) {}

std::string ControlUserUri() { return "sip:tovrelbox@" + g_session.serverAddress; }

std::string CommandWireBytes(const std::string& line) {
  // The program holds UTF-8; the service reads "postchannel" in UTF-8 and
  // every other line in code page 936.
  if (WordOf(line) == "postchannel" || IsAscii(line)) return line;
  // Reached only by lines holding a byte of 0x80 or above, so ASCII lines keep their bytes
  // unchanged.
  return Utf8ToCp936Bytes(line);
}

void SendServiceCommand(const std::string& line) {
  if (line.empty()) return;
  // The recorder is checked before the engine and server, so a test records lines even with no
  // engine or server address.
  if (RecordingCommands* recorder = Recorder()) {
    recorder->lines.push_back(line);
    return;
  }
  // A command that cannot go out is lost without notice; the sender simply
  // sees no reply.
  sip::Engine* engine = SipAgent();
  if (!engine || g_session.serverAddress.empty()) return;
  engine->SendMessage(engine->DefaultAccount(), ControlUserUri(), CommandWireBytes(line));
}

std::string FormatCommand(std::string_view word,
                          std::initializer_list<std::string_view> arguments) {
  std::string line(word);
  for (const std::string_view argument : arguments) {
    // One bad argument empties the whole line: a member id "a,b" gives "", which
    // SendServiceCommand then drops.
    if (!IsSafeArgument(argument)) return {};
    line += ',';
    line += argument;
  }
  return line;
}

std::string GetUserInfoCommand() {
  return FormatCommand("getuserinfo", {g_session.sipUser, g_session.sipPassword});
}

std::string GetAddrCommand() {
  return FormatCommand("getaddr", {g_session.sipUser, g_session.sipPassword, g_session.sipUser});
}

std::string PingCommand() { return FormatCommand("ping", {g_session.sipUser}); }

std::string PostChannelCommand(const std::string& channel) {
  // The no-channel label becomes an empty argument, giving "postchannel,user,password," with a
  // trailing comma.
  const std::string_view chosen = channel == kNoChannel ? std::string_view() : channel;
  return FormatCommand("postchannel", {g_session.sipUser, g_session.sipPassword, chosen});
}

std::string SetBindPhoneCommand() {
  return FormatCommand("setbindphone", {g_session.sipUser, g_session.sipPassword, "tovrel"});
}

std::string StartCallbackCommand(const std::string& ownNumber, const std::string& otherNumber) {
  return FormatCommand("startcallback",
                       {g_session.sipUser, g_session.sipPassword, ownNumber, otherNumber});
}

std::string CallbackHangupCommand() {
  return FormatCommand("callbackhangup", {g_session.callbackCallId});
}

std::string StartMeetmeCommand(const std::string& memberNumber) {
  return FormatCommand("startmeetme", {g_session.sipUser, g_session.sipPassword, memberNumber});
}

std::string MeetmeHangupCommand(const std::string& memberId) {
  return FormatCommand("meetmehangup", {memberId});
}
std::string MeetmeNoAudioCommand(const std::string& memberId) {
  return FormatCommand("meetmenoaudio", {memberId});
}
std::string MeetmeAudioCommand(const std::string& memberId) {
  return FormatCommand("meetmeaudio", {memberId});
}
std::string MeetmeNoWaitCommand(const std::string& memberId) {
  return FormatCommand("meetmenowait", {memberId});
}
std::string MeetmeWaitCommand(const std::string& memberId) {
  return FormatCommand("meetmewait", {memberId});
}
std::string MeetmeAllNoAudioCommand(const std::string& firstMemberId) {
  return FormatCommand("meetmeallnoaudio", {firstMemberId});
}
std::string MeetmeAllAudioCommand(const std::string& firstMemberId) {
  return FormatCommand("meetmeallaudio", {firstMemberId});
}
std::string MeetmeAllNoWaitCommand(const std::string& firstMemberId) {
  return FormatCommand("meetmeallnowait", {firstMemberId});
}
std::string MeetmeAllWaitCommand(const std::string& firstMemberId) {
  return FormatCommand("meetmeallwait", {firstMemberId});
}
