// The record of the logged-in session. Text fields hold UTF-8; ids of the SIP
// engine use -1 for "none"; times are seconds since the epoch.
// The GUI thread owns the record: workers and engine callbacks hand their
// updates over to it instead of writing here themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SessionState {
  // Account and server.
  std::string loginName;
  std::string loginPassword;
  std::string sipUser;
  std::string sipPassword;
  std::string serverHost;
  std::string serverPort;
  std::string serverAddress;  // serverHost + ":" + serverPort
  // The addresses serverHost resolved to when a login named it, for the
  // sender check; they speak for serverHost only while resolvedHost is it.
  std::string resolvedHost;
  std::vector<std::string> resolvedAddresses;
  float balance = 0.0f;
  std::string balanceText;
  std::string planCode;
  std::string boundPhone;
  std::string pendingBindPhone;
  std::string voiceChannel;
  std::string channelFlag;

  // Calls.
  int accountId = -1;
  int callId = -1;
  int duofangCallId = -1;
  int incomingCallId = -1;
  int callConfSlot = -1;
  int recorderId = -1;
  int recorderPort = -1;
  std::string callNumber;
  std::string callAnswered;
  std::int64_t callStart = 0;
  std::string duofangNumber;
  std::string duofangAnswered;
  std::int64_t duofangStart = 0;
  // The login window sets it when it initialises.
  bool hangUpDuofangWithCall = false;
  std::string incomingCaller;
  std::string recordingFileName;
  // The outgoing call whose recording was decided as it started, and
  // whether that recording failed (line 2 then says so until the call ends).
  int recordingCallId = -1;
  bool recordingFailed = false;
  bool micLevelSeen = false;

  // Callback legs: leg 1 is the user's own phone, leg 2 the other party.
  std::string callbackOwnNumber;
  std::string callbackOtherNumber;
  std::string callbackOwnAnswered;
  std::string callbackOtherAnswered;
  std::string callbackCallId;
  std::int64_t callbackOwnStart = 0;
  std::int64_t callbackOtherStart = 0;

  // Settings, page links and service data.
  std::string recordFolder;
  std::string recordSwitch;
  int speakerVolume = 0;
  int micVolume = 0;
  // The volumes came from the "audio" row (or the sliders since): only then
  // does the close write them back.
  bool volumesLoaded = false;
  std::string addressBookMode;
  // Items 1 to 10 (0 unused): texts 1 to 5, their addresses 6 to 10.
  std::array<std::string, 11> adItems;
  std::string adLinkRaw;
  bool addrImported = false;
  bool registered = false;
};

extern SessionState g_session;
