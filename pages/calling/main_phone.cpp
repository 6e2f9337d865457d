#include "pages/calling/main_phone.h"

#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/page_registry.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/main_phone_ids.h"
#include "pages/page_skin.h"
#include "platform/skin.h"
#include "platform/sound.h"
#include "resources/dialogs/dialogs.h"
#include "resources/resource.h"
#include "session/command_channel.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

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

constexpr SkinItem kSkinItems[] = {
    {IDC_PHONE_NUMBER, platform::SKIN_COMBOBOX, "combobox"},
    {1001, platform::SKIN_BUTTON, "button_key01"},
    {1002, platform::SKIN_BUTTON, "button_key02"},
    {1003, platform::SKIN_BUTTON, "button_key03"},
    {1004, platform::SKIN_BUTTON, "button_key04"},
    {1005, platform::SKIN_BUTTON, "button_key05"},
    {1006, platform::SKIN_BUTTON, "button_key06"},
    {1007, platform::SKIN_BUTTON, "button_key07"},
    {1008, platform::SKIN_BUTTON, "button_key08"},
    {1009, platform::SKIN_BUTTON, "button_key09"},
    {IDC_PHONE_KEY_STAR, platform::SKIN_BUTTON, "button_key10"},
    {IDC_PHONE_KEY0, platform::SKIN_BUTTON, "button_key12"},
    {IDC_PHONE_KEY_POUND, platform::SKIN_BUTTON, "button_key11"},
    {IDC_PHONE_CALL, platform::SKIN_BUTTON, "button_call"},
    {IDC_PHONE_BACKSPACE, platform::SKIN_BUTTON, "button_c"},
    {IDC_PHONE_HANGUP, platform::SKIN_BUTTON, "button_hangup"},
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

constexpr int kLines[] = {IDC_PHONE_LINE1, IDC_PHONE_LINE2, IDC_PHONE_LINE3, IDC_PHONE_LINE4};

int KeySound(char key) {
  if (key >= '0' && key <= '9') return IDR_WAVE_KEY0 + (key - '0');
  return key == '*' ? IDR_WAVE_KEYSTAR : IDR_WAVE_KEYPOUND;
}

platform::MessageMapEntry KeyEntry(int id, char key) {
  return {Command(id, Notify::Clicked), [key](CDialog& dialog) {
            static_cast<CMainPhone&>(dialog).OnBnClickedKey(key);
            return 0L;
          }};
}

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CMainPhone::CMainPhone() : CDialog(resources::kDialog130) {}

CMainPhone::~CMainPhone() {
  if (g_pages.mainPhone == this) g_pages.mainPhone = nullptr;
}

platform::MessageMap CMainPhone::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      KeyEntry(1001, '1'), KeyEntry(1002, '2'), KeyEntry(1003, '3'), KeyEntry(1004, '4'),
      KeyEntry(1005, '5'), KeyEntry(1006, '6'), KeyEntry(1007, '7'), KeyEntry(1008, '8'),
      KeyEntry(1009, '9'), KeyEntry(IDC_PHONE_KEY_STAR, '*'), KeyEntry(IDC_PHONE_KEY0, '0'),
      KeyEntry(IDC_PHONE_KEY_POUND, '#'),
      On(Command(IDC_PHONE_CALL, Notify::Clicked), &CMainPhone::OnBnClickedCall),
      On(Command(IDC_PHONE_BACKSPACE, Notify::Clicked), &CMainPhone::OnBnClickedBackspace),
      On(Command(IDC_PHONE_HANGUP, Notify::Clicked), &CMainPhone::OnBnClickedHangup),
      On(Command(IDC_PHONE_ANSWER, Notify::Clicked), &CMainPhone::OnBnClickedAnswer),
      On(Command(IDC_PHONE_NUMBER, Notify::EditChange), &CMainPhone::OnCbnEditchangeNumber),
      On(Command(IDC_PHONE_RECORD, Notify::Clicked), &CMainPhone::OnBnClickedRecord),
      On(Command(IDC_PHONE_THREE_WAY, Notify::Clicked), &CMainPhone::OnStnClickedThreeWay),
      On(Command(IDC_PHONE_ONLINE_SERVICE, Notify::Clicked),
         &CMainPhone::OnStnClickedOnlineService),
  };
  return map;
}

bool CMainPhone::OnInitDialog() {
  SkinControls();
  g_pages.mainPhone = this;
  g_pages.duofang = nullptr;
  g_pages.kefu = nullptr;
  // The level meters (timer 1) come with the audio controls; until then the
  // page keeps no 30 ms timer running for nothing.
  SetTimer(TIMER_PHONE_PING, kPhonePingMs);
  CheckItem(IDC_PHONE_RECORD, g_session.recordSwitch == "1");
  ShowDialRules();
  RefreshRecentNumbers();
  SendServiceCommand(PingCommand());
  g_phoneDialGuard = false;
  return true;
}

void CMainPhone::SkinControls() {
  platform::dsSkinWindow(this, platform::SKIN_DIALOG, "dialog_mainbank", 0);
  ApplySkinItems(*this, kSkinItems);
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
  g_session.callNumber = NumberBox() ? NumberBox()->currentText().toStdString() : std::string();
  const DialNumber checked = ValidateDialNumber(DialVariant::Softphone, g_session.callNumber);
  if (!checked.accepted()) {
    Refuse(checked.refusal->text, checked.refusal->errorSound);
    return;
  }
  g_session.callNumber = checked.number;
  sip::Engine* engine = SipAgent();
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
  g_session.callAnswered = "0";
  g_session.micLevelSeen = false;
  ArmCallIntervalGate(DialWindow::Softphone, *this);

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
  if (engine && g_session.callId != -1) engine->Hangup(g_session.callId, 0);
  if (engine && g_session.incomingCallId != -1) engine->Hangup(g_session.incomingCallId, 0);
  // The engine may end a call inside Hangup; then the page is idle again now.
  if (g_session.callId == -1 && g_session.incomingCallId == -1) {
    ShowDialRules();
    if (QComboBox* box = NumberBox()) box->setEditText(QString());
  }
}

void CMainPhone::OnBnClickedKey(char key) {
  // Typed at the caret after this click, as a key the user pressed would be.
  if (QComboBox* box = NumberBox(); box && box->lineEdit()) {
    QLineEdit* edit = box->lineEdit();
    const QString text(QChar::fromLatin1(key));
    QMetaObject::invokeMethod(edit, [edit, text] { edit->insert(text); }, Qt::QueuedConnection);
  }
  platform::PlaySound(KeySound(key));
  if (g_session.callId == -1) return;
  if (sip::Engine* engine = SipAgent()) engine->SendDtmf(g_session.callId, std::string(1, key));
}

void CMainPhone::OnBnClickedBackspace() {
  if (QComboBox* box = NumberBox(); box && box->lineEdit()) {
    QLineEdit* edit = box->lineEdit();
    QMetaObject::invokeMethod(edit, [edit] { edit->backspace(); }, Qt::QueuedConnection);
  }
  platform::PlaySound(IDR_WAVE_BACKSPACE);
}

void CMainPhone::OnCbnEditchangeNumber() {
  if (g_session.callId != -1) return;
  if (NumberBox() && NumberBox()->currentText().isEmpty()) {
    ShowDialRules();
  } else {
    ClearLines();
  }
}

void CMainPhone::OnBnClickedRecord() {
  const bool on = IsItemChecked(IDC_PHONE_RECORD);
  g_db.ExecuteSql(on ? "update recordpath set recordboot='1' where id=1"
                     : "update recordpath set recordboot='0' where id=1");
  g_session.recordSwitch = on ? "1" : "0";
}

void CMainPhone::OnStnClickedThreeWay() {
  // Opens the three-way pad (dialog 162) through ShowPopupDialog once the pad
  // exists; until then the link does nothing.
}

void CMainPhone::OnStnClickedOnlineService() {
  // Opens the customer-service page (dialog 170) once it exists; no part of
  // the program shows this link.
}

void CMainPhone::ShowTalkingTime() {
  const std::int64_t elapsed =
      std::max<std::int64_t>(0, QDateTime::currentSecsSinceEpoch() - g_session.callStart);
  const auto hours = static_cast<int>((elapsed / 3600) % 24);
  const auto minutes = static_cast<int>((elapsed / 60) % 60);
  const auto seconds = static_cast<int>(elapsed % 60);
  SetItemText(IDC_PHONE_LINE3, QStringLiteral("通话时长: %1:%2:%3")
                                   .arg(hours, 2, 10, QLatin1Char('0'))
                                   .arg(minutes, 2, 10, QLatin1Char('0'))
                                   .arg(seconds, 2, 10, QLatin1Char('0')));
}

void CMainPhone::OnTimer(int id) {
  switch (id) {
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
  const int key = event.key();
  switch (key) {
    case Qt::Key_Escape:
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnBnClickedCall();
      return true;
    case Qt::Key_Backspace:
      platform::PlaySound(IDR_WAVE_BACKSPACE);
      return false;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Delete:
      return false;
    default:
      break;
  }
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    platform::PlaySound(KeySound(static_cast<char>('0' + (key - Qt::Key_0))));
    return false;
  }
  return true;  // letters and every other key stay out of the number box
}
