#include "app/call_events.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <ctime>
#include <optional>

#include "pages/page_registry.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/duofang.h"
#include "pages/calling/duofang_ids.h"
#include "pages/calling/main_callback.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "platform/sound/sound.h"
#include "resources/resource.h"
#include "session/call_records.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "sip/wav_file.h"

namespace {

constexpr int kSoundDevicePort = 0;

// Line 2 when a call that was to be recorded is not: the call goes on.
QString RecordingFailedText() { return QStringLiteral("号码状态: 录音失败.."); }

std::int64_t Now() { return QDateTime::currentSecsSinceEpoch(); }

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

std::string LocalTime(std::int64_t when, const char* format) {
  const std::time_t time = static_cast<std::time_t>(when);
  std::tm local{};
  localtime_r(&time, &local);
  char text[128] = {};
  const std::size_t length = std::strftime(text, sizeof text, format, &local);
  return std::string(text, length);
}

void SetPhoneLine(int id, const QString& text) {
  if (CMainPhone* phone = g_pages.mainPhone) phone->SetItemText(id, text);
}

// The outgoing call's progress on line 2; once its recording failed, line 2
// keeps saying that instead until the call ends.
void SetCallStatus(const QString& text) {
  SetPhoneLine(IDC_PHONE_LINE2, g_session.recordingFailed ? RecordingFailedText() : text);
}

void WriteCallRecord(const std::string& number, const std::string& answered,
                     const SqlParam& recordName) {
  ::WriteCallRecord(number, answered, recordName, kCallTypeSoft);
}

// True when there was a recorder and its file did not take the recording.
bool DestroyCurrentRecorder() {
  if (g_session.recorderId == -1) return false;
  const bool failed = DestroyRecorder(g_session.recorderId) == sip::kRecordingFailed;
  g_session.recorderId = -1;
  g_session.recorderPort = -1;
  return failed;
}

struct EndedRecording {
  SqlParam recordName;
  bool failed = false;  // it was to be recorded, and nothing whole was
};

// A call keeps the recording state it started with, whatever the switch
// says when it ends. A call started recorded names its file, unless nothing
// whole was recorded (the recorder did not start, or the file refused its
// writes): then the file goes and the column stays NULL. A call started
// unrecorded names none, or an empty name when the switch was turned on
// during it.
EndedRecording RecordingOfEndingCall(bool recorderFailed) {
  const std::string& name = g_session.recordingFileName;
  if (name.empty()) {
    if (g_session.recordSwitch == "1") return {std::string()};
    return {std::nullopt};
  }
  const std::string path = g_session.recordFolder + name;
  if (!recorderFailed && !g_session.recordingFailed && sip::IsWavFile(path)) return {name};
  QFile::remove(Utf8(path));
  return {std::nullopt, true};
}

void RefreshRecentNumberBoxes() {
  if (CMainPhone* phone = g_pages.mainPhone) phone->RefreshRecentNumbers();
  if (CMainCallback* callback = g_pages.mainCallback) callback->RefreshRecentNumbers();
}

// False when the recorder did not start: the call goes on unrecorded and its
// record will not name the file.
bool StartRecording(sip::Engine& engine) {
  const std::string name = RecordingFileName(Now(), g_session.callNumber);
  g_session.recordingFileName = name;
  int recorderId = -1;
  if (engine.RecorderCreate(g_session.recordFolder + name, &recorderId) != 0 || recorderId == -1) {
    return false;
  }
  g_session.recorderId = recorderId;
  g_session.recorderPort = engine.RecorderConfPort(recorderId);
  return true;
}

void OnIncomingCallState(sip::CallState state) {
  CMainPhone* phone = g_pages.mainPhone;
  switch (state) {
    case sip::CallState::Early:
      SetPhoneLine(IDC_PHONE_LINE2, QStringLiteral("号码状态: 正在震铃.."));
      break;
    case sip::CallState::Confirmed:
      platform::StopSound();
      SetPhoneLine(IDC_PHONE_LINE2, QStringLiteral("号码状态: 正在通话.."));
      g_session.callStart = Now();
      if (phone) {
        phone->SetTimer(TIMER_PHONE_TALKING, kPhoneTalkingMs);
        phone->KillTimer(TIMER_PHONE_DIALING);
      }
      break;
    case sip::CallState::Disconnected:
      platform::StopSound();
      g_session.incomingCallId = -1;
      g_session.callConfSlot = -1;
      SetPhoneLine(IDC_PHONE_LINE2, QStringLiteral("号码状态: 通话完毕.."));
      DestroyCurrentRecorder();
      if (phone) {
        phone->ShowItem(IDC_PHONE_CALL, true);
        phone->ShowItem(IDC_PHONE_ANSWER, false);
        phone->KillTimer(TIMER_PHONE_TALKING);
        phone->KillTimer(TIMER_PHONE_DIALING);
      }
      break;
    default:
      break;
  }
}

void OnOutgoingCallEnded(sip::Engine& engine) {
  CMainPhone* phone = g_pages.mainPhone;
  g_session.callId = -1;
  g_session.callConfSlot = -1;
  SetPhoneLine(IDC_PHONE_LINE2, QStringLiteral("号码状态: 通话完毕.."));
  if (phone) phone->ShowItem(IDC_PHONE_LINE4, true);

  if (g_session.duofangCallId != -1 && g_session.hangUpDuofangWithCall) {
    g_session.hangUpDuofangWithCall = false;
    engine.RegisterThread();
    // Its end comes back through on_call_state, possibly right here.
    engine.Hangup(g_session.duofangCallId, 0);
  }
  if (CDuofang* pad = g_pages.duofang) pad->PostMessage(platform::WM_CLOSE);

  const EndedRecording recording = RecordingOfEndingCall(DestroyCurrentRecorder());
  if (recording.failed) SetPhoneLine(IDC_PHONE_LINE2, RecordingFailedText());
  if (g_session.callNumber != kFreeServiceNumber) {
    WriteCallRecord(g_session.callNumber, g_session.callAnswered, recording.recordName);
  }
  g_session.callAnswered = "0";
  g_session.callNumber.clear();
  g_session.recordingCallId = -1;
  if (phone) {
    phone->KillTimer(TIMER_PHONE_TALKING);
    phone->KillTimer(TIMER_PHONE_DIALING);
  }
  RefreshRecentNumberBoxes();
  if (phone) phone->ShowItem(IDC_PHONE_THREE_WAY, false);
  platform::PlaySound(IDR_WAVE_HANGUP);
}

// Whether the call is recorded is decided once, as it starts; the engine may
// report the dialling more than once.
void DecideRecording(sip::Engine& engine, int callId) {
  if (g_session.recordingCallId == callId) return;
  g_session.recordingCallId = callId;
  g_session.recordingFailed = false;
  if (g_session.recordSwitch == "1") {
    // The call moves on either way; the user learns that it is not recorded.
    if (g_session.recorderId == -1) g_session.recordingFailed = !StartRecording(engine);
  } else {
    g_session.recordingFileName.clear();
  }
}

void OnOutgoingCallState(sip::Engine& engine, int callId, sip::CallState state) {
  CMainPhone* phone = g_pages.mainPhone;
  switch (state) {
    case sip::CallState::Calling:
      DecideRecording(engine, callId);
      SetCallStatus(QStringLiteral("号码状态: 开始拨打.."));
      if (phone) phone->SetTimer(TIMER_PHONE_DIALING, kPhoneDialingMs);
      break;
    case sip::CallState::Early:
      SetCallStatus(QStringLiteral("号码状态: 正在震铃.."));
      break;
    case sip::CallState::Confirmed:
      g_session.callAnswered = "1";
      SetCallStatus(QStringLiteral("号码状态: 正在通话.."));
      g_session.callStart = Now();
      if (phone) {
        phone->SetTimer(TIMER_PHONE_TALKING, kPhoneTalkingMs);
        phone->KillTimer(TIMER_PHONE_DIALING);
        phone->ShowItem(IDC_PHONE_LINE4, false);
        if (g_session.callNumber != kFreeServiceNumber) phone->ShowItem(IDC_PHONE_THREE_WAY, true);
      }
      break;
    case sip::CallState::Disconnected:
      OnOutgoingCallEnded(engine);
      break;
    default:
      break;
  }
}

void SetPadLine(const QString& text) {
  if (CDuofang* pad = g_pages.duofang) pad->SetItemText(IDC_DUOFANG_LINE1, text);
}

// The pad shows the call's progress while it is open; the session and the
// call record do not depend on it, so a three-way call whose pad was closed
// still writes its row.
void OnThreeWayCallState(sip::CallState state) {
  CDuofang* pad = g_pages.duofang;
  const QString number = Utf8(g_session.duofangNumber);
  switch (state) {
    case sip::CallState::Calling:
      SetPadLine(QStringLiteral("开始拨打: ") + number);
      break;
    case sip::CallState::Early:
      SetPadLine(QStringLiteral("正在震铃: ") + number);
      break;
    case sip::CallState::Confirmed:
      SetPadLine(QStringLiteral("开始通话: ") + number);
      g_session.duofangStart = Now();
      if (pad) pad->SetTimer(TIMER_DUOFANG_TALKING, kDuofangTalkingMs);
      g_session.duofangAnswered = "1";
      break;
    case sip::CallState::Disconnected:
      g_session.duofangCallId = -1;
      WriteCallRecord(g_session.duofangNumber, g_session.duofangAnswered == "1" ? "1" : "0",
                      std::nullopt);
      g_session.duofangAnswered = "0";
      if (pad) {
        SetPadLine(QStringLiteral("通话结束: ") + number);
        pad->KillTimer(TIMER_DUOFANG_TALKING);
        pad->RefreshRecentNumbers();
      }
      break;
    default:
      break;
  }
}

}  // namespace

std::string IncomingCallerText(const std::string& remoteInfo) {
  const std::u32string characters = Utf8(remoteInfo).toStdU32String();
  if (characters.size() <= 1) return {};
  return QString::fromStdU32String(characters.substr(1, 9)).toStdString();
}

std::string RecordingFileName(long long startTime, const std::string& number) {
  std::string digits;
  for (const char c : number) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return LocalTime(startTime, "%Y年%m月%d日%H点%M分%S秒") + digits + ".wav";
}

void on_incoming_call(int, int callId) {
  sip::Engine* engine = SipAgent();
  if (!engine) return;
  if (g_session.callId != -1 || g_session.incomingCallId != -1) {
    engine->Answer(callId, 486);
    return;
  }
  g_session.incomingCallId = callId;
  sip::CallInfo info;
  engine->GetCallInfo(callId, &info);
  engine->Answer(callId, 180);
  g_session.incomingCaller = IncomingCallerText(info.remoteInfo);
  if (CMainPhone* phone = g_pages.mainPhone) {
    phone->SetItemText(IDC_PHONE_LINE1, QStringLiteral("外部呼入:") + Utf8(g_session.incomingCaller));
    phone->SetItemText(IDC_PHONE_LINE3, QStringLiteral("通话时长: 00:00:00"));
    phone->SetItemText(IDC_PHONE_LINE4, QString());
    phone->ShowItem(IDC_PHONE_ANSWER, true);
    phone->ShowItem(IDC_PHONE_CALL, false);
  }
  platform::PlaySound(IDR_WAVE_RING, true);
}

void on_call_state(int callId) {
  sip::Engine* engine = SipAgent();
  if (!engine || callId == -1) return;
  sip::CallInfo info;
  if (engine->GetCallInfo(callId, &info) != 0) return;
  if (callId == g_session.incomingCallId) {
    OnIncomingCallState(info.state);
  } else if (callId == g_session.callId) {
    OnOutgoingCallState(*engine, callId, info.state);
  } else if (callId == g_session.duofangCallId) {
    OnThreeWayCallState(info.state);
  }
}

void on_call_media_state(int callId) {
  sip::Engine* engine = SipAgent();
  if (!engine) return;
  sip::CallInfo info;
  if (engine->GetCallInfo(callId, &info) != 0) return;
  const int slot = info.confSlot;
  // The recorder of a call started recorded, whatever the switch says now.
  const bool recording = g_session.recorderId != -1;
  for (const int other : engine->EnumCalls()) {
    if (other == callId || !engine->CallHasMedia(other)) continue;
    const int otherPort = engine->CallConfPort(other);
    engine->ConfConnect(slot, otherPort);
    engine->ConfConnect(otherPort, slot);
    if (recording) engine->ConfConnect(otherPort, g_session.recorderPort);
  }
  if (info.mediaStatus != sip::MediaStatus::Active) return;
  if (recording) {
    engine->ConfConnect(slot, g_session.recorderPort);
    engine->ConfConnect(kSoundDevicePort, g_session.recorderPort);
  }
  if (callId == g_session.callId || callId == g_session.incomingCallId) {
    g_session.callConfSlot = slot;
  }
  engine->ConfConnect(slot, kSoundDevicePort);
  engine->ConfConnect(kSoundDevicePort, slot);
}

void on_recorder_failed(int recorderId) {
  if (recorderId == -1 || recorderId != g_session.recorderId || g_session.callId == -1) return;
  g_session.recordingFailed = true;
  SetPhoneLine(IDC_PHONE_LINE2, RecordingFailedText());
}
