/*
 * Runs the softphone page. The dial pad and number box feed OnBnClickedCall, which checks the
 * number through the shared dial gates, places a SIP call with the engine and writes the four
 * status lines. g_session holds the call ids (-1 means none), the number and the answered flag.
 * The engine's call reports change these while the page runs, so handlers re-read them after each
 * engine call. Timers drive the level meters, the service ping, the talking time and the end of
 * the dial interval gate. The page also opens the three-way pad as a pop-up and filters keys so
 * that the number box takes digits and editing keys only.
 */
#include "pages/calling/main_phone.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>

#include "pages/page_registry.h"
#include "pages/popup_dialog.h"
#include "pages/calling/call_duration.h"
#include "pages/calling/dial_pad.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/duofang.h"
#include "pages/calling/main_phone_ids.h"
#include "platform/sound/handset.h"
#include "platform/toolkit/skin_items.h"
#include "platform/sound/sound.h"
#include "resources/dialogs/dialogs.h"
#include "resources/resource.h"
#include "session/command_channel.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "web/kefu.h"

using platform::CDialog;
using platform::Command;
using platform::Notify;
using platform::On;

namespace {

// Shown instead of dialling while an incoming call rings or talks: the page
// holds one call at a time.
constexpr const char* kIncomingCallBusy = "外部呼入中,请先接听或挂断!";
constexpr const char* kPreparing = "号码状态: 准备拨打..";
constexpr const char* kCallFailed = "号码状态: 呼叫失败..";

// The pad's own controls are skinned with the pad (SkinDialPad).
constexpr platform::SkinItem kSkinItems[] = {
    {IDC_PHONE_ANSWER, platform::SKIN_BUTTON, "button_answer"},
    {1016, platform::SKIN_BUTTON, "button_mark"},
    {1028, platform::SKIN_BUTTON, "button_duoren"},
    {1029, platform::SKIN_BUTTON, "button_record"},
    {IDC_PHONE_LINE1, platform::SKIN_STATIC, "static"},
    {IDC_PHONE_LINE2, platform::SKIN_STATIC, "static"},
    {IDC_PHONE_LINE3, platform::SKIN_STATIC, "static"},
    {IDC_PHONE_LINE4, platform::SKIN_STATIC, "static"},
    {IDC_PHONE_SPEED, platform::SKIN_STATIC, "static13"},
    {IDC_PHONE_THREE_WAY, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_PHONE_ONLINE_SERVICE, platform::SKIN_STATIC, "linkstatic"},
    {IDC_PHONE_SPEAKER, platform::SKIN_SLIDER, "sliderctrl"},
    {IDC_PHONE_MIC, platform::SKIN_SLIDER, "sliderctrl"},
    {IDC_PHONE_LEVEL_RX, platform::SKIN_PROGRESS, "progress"},
    {IDC_PHONE_LEVEL_TX, platform::SKIN_PROGRESS, "progress"},
    {IDC_PHONE_MUTE_MIC, platform::SKIN_CHECKBOX, "checkbutton_vol"},
    {IDC_PHONE_MUTE_SPEAKER, platform::SKIN_CHECKBOX, "checkbutton_mic"},
    {IDC_PHONE_RECORD, platform::SKIN_CHECKBOX, "checkbutton_record"},
};

// The four status lines; ClearLines empties them all.
constexpr int kLines[] = {IDC_PHONE_LINE1, IDC_PHONE_LINE2, IDC_PHONE_LINE3, IDC_PHONE_LINE4};

// Routes a slider's change notification to OnHScroll with that slider's id and returns 0. The cast
// holds because this entry appears only in CMainPhone's map.
platform::MessageMapEntry SliderEntry(int id) {
  return {Command(id, Notify::EditChange), [id](CDialog& dialog) {
            static_cast<CMainPhone&>(dialog).OnHScroll(id);
            return 0L;
          }};
}

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CMainPhone::CMainPhone() : CDialog(resources::kDialog130) {}

CMainPhone::~CMainPhone() {
  // Each entry is cleared only while it still names this page or one of its own pop-ups.
  if (g_pages.mainPhone == this) g_pages.mainPhone = nullptr;
  if (m_duofang && g_pages.duofang == m_duofang.get()) g_pages.duofang = nullptr;
  if (m_kefu && g_pages.kefu == m_kefu.get()) g_pages.kefu = nullptr;
}

platform::MessageMap CMainPhone::GetMessageMap() const {
  // Keys 1001 to 1009 press '1' to '9'; star, zero and pound have their own ids.
  constexpr auto Key = DialKeyEntry<CMainPhone>;
  static const platform::MessageMapEntry map[] = {
      Key(1001, '1'), Key(1002, '2'), Key(1003, '3'), Key(1004, '4'),
      Key(1005, '5'), Key(1006, '6'), Key(1007, '7'), Key(1008, '8'),
      Key(1009, '9'), Key(IDC_PHONE_KEY_STAR, '*'), Key(IDC_PHONE_KEY0, '0'),
      Key(IDC_PHONE_KEY_POUND, '#'),
      On(Command(IDC_PHONE_CALL, Notify::Clicked), &CMainPhone::OnBnClickedCall),
      On(Command(IDC_PHONE_BACKSPACE, Notify::Clicked), &CMainPhone::OnBnClickedBackspace),
      On(Command(IDC_PHONE_HANGUP, Notify::Clicked), &CMainPhone::OnBnClickedHangup),
      On(Command(IDC_PHONE_ANSWER, Notify::Clicked), &CMainPhone::OnBnClickedAnswer),
      On(Command(IDC_PHONE_NUMBER, Notify::EditChange), &CMainPhone::OnCbnEditchangeNumber),
      On(Command(IDC_PHONE_RECORD, Notify::Clicked), &CMainPhone::OnBnClickedRecord),
      On(Command(IDC_PHONE_THREE_WAY, Notify::Clicked), &CMainPhone::OnStnClickedThreeWay),
      On(Command(IDC_PHONE_ONLINE_SERVICE, Notify::Clicked),
         &CMainPhone::OnStnClickedOnlineService),
      On(Command(IDC_PHONE_MUTE_MIC, Notify::Clicked), &CMainPhone::OnBnClickedMuteMic),
      On(Command(IDC_PHONE_MUTE_SPEAKER, Notify::Clicked), &CMainPhone::OnBnClickedMuteSpeaker),
      SliderEntry(IDC_PHONE_SPEAKER),
      SliderEntry(IDC_PHONE_MIC),
  };
  return map;
}

bool CMainPhone::OnInitDialog() {
  SkinControls();
  g_pages.mainPhone = this;
  // No pop-up is open at start, so any stale registry entries are dropped.
  g_pages.duofang = nullptr;
  g_pages.kefu = nullptr;
  InitLevelMeters();
  // Both timers run for the page's lifetime; one ping is also sent below at once, without waiting
  // for the first period.
  SetTimer(TIMER_PHONE_LEVELS, kPhoneLevelsMs);
  SetTimer(TIMER_PHONE_PING, kPhonePingMs);
  // Any other stored value leaves the record box as it is.
  if (g_session.recordSwitch == "1" || g_session.recordSwitch == "0") {
    CheckItem(IDC_PHONE_RECORD, g_session.recordSwitch == "1");
  }
  ShowDialRules();
  InitSoundCard();
  RefreshRecentNumbers();
  SendServiceCommand(PingCommand());
  g_phoneDialGuard = false;
  OpenHandset();
  return true;
}

void CMainPhone::SkinControls() {
  platform::dsSkinWindow(this, platform::SKIN_DIALOG, "dialog_mainbank", 0);
  SkinDialPad(*this);
  platform::SkinControlItems(*this, kSkinItems);
}

QComboBox* CMainPhone::NumberBox() const { return Item<QComboBox>(IDC_PHONE_NUMBER); }

void CMainPhone::RefreshRecentNumbers() {
  if (QComboBox* box = NumberBox()) FillRecentNumbers(*box, RecentBox::Softphone);
}

void CMainPhone::ShowDialRules() {
  SetItemText(IDC_PHONE_LINE1, QStringLiteral("拨号规则:"));
  SetItemText(IDC_PHONE_LINE2, QStringLiteral("国内: 手机直拨 固定 + 区号"));
  SetItemText(IDC_PHONE_LINE3, QStringLiteral("国际: 00 + 国家代码 + 号码"));
  SetItemText(IDC_PHONE_LINE4, QStringLiteral("内网:直接呼叫对方Kivola号码"));
}

void CMainPhone::ClearLines() {
  for (const int id : kLines) SetItemText(id, QString());
}

void CMainPhone::Refuse(const std::string& text, bool errorSound) {
  if (errorSound) platform::PlaySound(IDR_WAVE_ERROR);
  SetItemText(IDC_PHONE_LINE1, Utf8(text));
}

void CMainPhone::OnBnClickedCall() {
  // A call already placed holds callId, so a second click does nothing.
  if (g_session.callId != -1) return;
  if (g_session.incomingCallId != -1) {
    Refuse(kIncomingCallBusy, true);
    return;
  }
  ClearLines();
  if (const auto refusal = CallIntervalGate(DialWindow::Softphone)) {
    Refuse(refusal->text, refusal->errorSound);
    return;
  }
  // The raw text is stored first; once accepted, it is replaced by the validated number.
  g_session.callNumber = NumberBox() ? NumberBox()->currentText().toStdString() : std::string();
  const DialNumber checked = ValidateDialNumber(DialVariant::Softphone, g_session.callNumber);
  if (!checked.accepted()) {
    Refuse(checked.refusal->text, checked.refusal->errorSound);
    return;
  }
  g_session.callNumber = checked.number;
  sip::Engine* engine = SipAgent();
  // The codec is chosen for the number before the balance check. Without an engine this step is
  // skipped, and MakeCall below is not reached, giving -1.
  if (engine) CodecPreference(*engine, g_session.callNumber);
  if (const auto refusal =
          CheckBalanceGate(DialVariant::Softphone, g_session.callNumber, g_session.balance)) {
    Refuse(refusal->text, refusal->errorSound);
    return;
  }

  SetItemText(IDC_PHONE_LINE1, QStringLiteral("拨打号码: ") + Utf8(g_session.callNumber));
  SetItemText(IDC_PHONE_LINE2, QString::fromUtf8(kPreparing));
  SetItemText(IDC_PHONE_LINE3, QStringLiteral("通话时长: 00:00:00"));
  platform::PlaySound(IDR_WAVE_DIAL);
  // The new call starts unanswered.
  g_session.callAnswered = "0";
  g_session.micLevelSeen = false;
  ArmCallIntervalGate(DialWindow::Softphone, *this);

  // Example: number "123" with server address "s" gives "sip:123@s".
  const std::string uri = "sip:" + g_session.callNumber + "@" + g_session.serverAddress;
  // The engine writes the id before its first report, so the call callbacks
  // already know this call while MakeCall runs.
  const int result = engine ? engine->MakeCall(g_session.accountId, uri, &g_session.callId) : -1;
  // No report from the engine and no call: it refused to place it. A call
  // that ended already inside MakeCall has shown its own end instead.
  const bool unreported = ItemText(IDC_PHONE_LINE2) == kPreparing;
  if (result != 0 && unreported) g_session.callId = -1;
  if (g_session.callId == -1 && unreported) {
    SetItemText(IDC_PHONE_LINE2, QString::fromUtf8(kCallFailed));
    platform::PlaySound(IDR_WAVE_ERROR);
  }
}

void CMainPhone::OnBnClickedAnswer() {
  if (g_session.incomingCallId == -1) return;
  if (sip::Engine* engine = SipAgent()) engine->Answer(g_session.incomingCallId, 200);
}

void CMainPhone::OnBnClickedHangup() {
  sip::Engine* engine = SipAgent();
  // When both an outgoing and an incoming call exist, both are hung up.
  if (engine && g_session.callId != -1) engine->Hangup(g_session.callId, 0);
  if (engine && g_session.incomingCallId != -1) engine->Hangup(g_session.incomingCallId, 0);
  // The engine may end a call inside Hangup; then the page is idle again now.
  if (g_session.callId == -1 && g_session.incomingCallId == -1) {
    ShowDialRules();
    // The number box is emptied only once the page is idle.
    if (QComboBox* box = NumberBox()) box->setEditText(QString());
  }
}

// The pad helper receives the current call id along with the key.
void CMainPhone::OnBnClickedKey(char key) { PressDialKey(NumberBox(), key, g_session.callId); }

void CMainPhone::OnBnClickedBackspace() { PressBackspace(NumberBox()); }

void CMainPhone::OnCbnEditchangeNumber() {
  // During a call the lines show the call, so typing leaves them alone.
  if (g_session.callId != -1) return;
  // An empty box brings back the dial rules; any text clears the lines.
  if (NumberBox() && NumberBox()->currentText().isEmpty()) {
    ShowDialRules();
  } else {
    ClearLines();
  }
}

void CMainPhone::OnBnClickedRecord() {
  const bool on = IsItemChecked(IDC_PHONE_RECORD);
  // The choice is stored in the database and in g_session, which OnInitDialog reads to set the box
  // next time.
  g_db.ExecuteSql(on ? "update recordpath set recordboot='1' where id=1"
                     : "update recordpath set recordboot='0' where id=1");
  g_session.recordSwitch = on ? "1" : "0";
}

void CMainPhone::OnStnClickedThreeWay() {
  // The pad is held in m_duofang and registered as g_pages.duofang, the entry the destructor
  // clears.
  ShowPopupDialogFreedOnClose(m_duofang, g_pages.duofang, this);
}

void CMainPhone::OnStnClickedOnlineService() {
  // No part of the program shows this link. Closed by hand, the window stays
  // until the next opening replaces it.
  ShowPopupDialog(m_kefu, g_pages.kefu, this);
}

void CMainPhone::ShowTalkingTime() {
  // Called on each TIMER_PHONE_TALKING tick.
  SetItemText(IDC_PHONE_LINE3, QStringLiteral("通话时长: ") + DurationSince(g_session.callStart));
}

void CMainPhone::OnTimer(int id) {
  switch (id) {
    case TIMER_PHONE_LEVELS:
      UpdateLevelMeters();
      break;
    case TIMER_PHONE_TALKING:
      ShowTalkingTime();
      break;
    case TIMER_PHONE_PING:
      SendServiceCommand(PingCommand());
      break;
    case TIMER_PHONE_DIAL_GUARD:
      ClearCallIntervalGate(DialWindow::Softphone, *this);
      break;
    default:
      break;  // TIMER_PHONE_DIALING: nothing to do while dialling
  }
}

bool CMainPhone::PreTranslateMessage(QKeyEvent& event) {
  // Returning true swallows the key; returning false passes it on to the focused control.
  const int key = event.key();
  switch (key) {
    case Qt::Key_Escape:
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter dials, just as the call button does.
      OnBnClickedCall();
      return true;
    case Qt::Key_Backspace:
      // Backspace plays its sound and still edits the box.
      platform::PlaySound(IDR_WAVE_BACKSPACE);
      return false;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Delete:
    // Tab only moves the focus: nothing is typed, and no control traps it.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return false;
    default:
      break;
  }
  // Example: Key_5 gives '0' + 5 = '5', whose key sound plays; the digit then goes on to the
  // focused control.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    platform::PlaySound(KeySound(static_cast<char>('0' + (key - Qt::Key_0))));
    return false;
  }
  // Letters and every other key stay out of the number box; the page's other
  // controls keep their own keys (Space presses a button or a box, the arrows
  // and page keys move a volume slider).
  const QWidget* focus = QApplication::focusWidget();
  const QComboBox* box = NumberBox();
  const bool inNumberBox = box && (focus == box || box->isAncestorOf(focus));
  // Example: with focus on a volume slider, onOtherControl is true and the key passes. With focus
  // in the number box or on nothing, it is false and the key is swallowed.
  const bool onOtherControl = focus && focus != this && isAncestorOf(focus) && !inNumberBox;
  return !onOtherControl;
}
