/*
 * Implements the three-way pad, a dialog placed relative to the main window that dials one more
 * number through the SIP agent. A call click runs these checks in order: the interval gate, the
 * number check, the codec raise, the balance gate and the monthly-plan rule. It then arms the gate
 * and places the call, and the engine writes the call id into g_session.duofangCallId. Hang-up,
 * key presses, edits and closing all read that shared id, where -1 means no call. The destructor
 * and OnClose clear g_pages.duofang only while it still points to this pad.
 */
#include "pages/calling/duofang.h"

#include <QComboBox>
#include <QKeyEvent>

#include "pages/page_host.h"
#include "pages/page_registry.h"
#include "pages/calling/call_duration.h"
#include "pages/calling/dial_pad.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/duofang_ids.h"
#include "platform/toolkit/skin.h"
#include "platform/toolkit/skin_items.h"
#include "platform/sound/sound.h"
#include "resources/dialogs/dialogs.h"
#include "resources/resource.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

using platform::CDialog;
using platform::Command;
using platform::Notify;
using platform::On;

namespace {

constexpr const char* kMonthlyPlanAbroad = "包月套餐不允许拨打国际!";
// Where the pad opens, from the main window's top-left corner (pixels).
constexpr int kOffsetFromMainX = 258;
constexpr int kOffsetFromMainY = 130;
constexpr int kMarkFromRight = 110;
constexpr int kMarkTop = 5;

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// Only plan codes "by" and "bi" are barred from numbers that begin with "00".
bool MonthlyPlan(const std::string& plan) { return plan == "by" || plan == "bi"; }

}  // namespace

CDuofang::CDuofang() : CDialog(resources::kDialog162) {}

CDuofang::~CDuofang() {
  // The check keeps a newer pad's registration from being cleared by an older one.
  if (g_pages.duofang == this) g_pages.duofang = nullptr;
}

platform::MessageMap CDuofang::GetMessageMap() const {
  // Each Key row sends its button's click to OnBnClickedKey with that key's character.
  constexpr auto Key = DialKeyEntry<CDuofang>;
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_DUOFANG_CALL, Notify::Clicked), &CDuofang::OnBnClickedCall),
      On(Command(IDC_DUOFANG_HANGUP, Notify::Clicked), &CDuofang::OnBnClickedHangup),
      On(Command(IDC_DUOFANG_NUMBER, Notify::EditChange), &CDuofang::OnCbnEditchangeNumber),
      Key(1001, '1'), Key(1002, '2'), Key(1003, '3'), Key(1004, '4'),
      Key(1005, '5'), Key(1006, '6'), Key(1007, '7'), Key(1008, '8'),
      Key(1009, '9'), Key(IDC_DUOFANG_KEY_STAR, '*'), Key(IDC_DUOFANG_KEY0, '0'),
      Key(IDC_DUOFANG_KEY_POUND, '#'),
      On(Command(IDC_DUOFANG_BACKSPACE, Notify::Clicked), &CDuofang::OnBnClickedBackspace),
  };
  return map;
}

bool CDuofang::OnInitDialog() {
  platform::dsSkinWindow(this, platform::SKIN_DIALOG, "dialog_duofang", 0);
  SkinDialPad(*this);
  platform::dsSkinWindow(Item(IDC_DUOFANG_MARK), platform::SKIN_BUTTON, "button_mark1", 0);
  platform::PlaceTitleMark(*this, IDC_DUOFANG_MARK, kMarkFromRight, kMarkTop);
  // Without a main window, the pad keeps its default position.
  if (QWidget* main = MainWindow()) {
    const QPoint corner = main->frameGeometry().topLeft();
    move(corner.x() + kOffsetFromMainX, corner.y() + kOffsetFromMainY);
  }
  RefreshRecentNumbers();
  platform::dsSkinWindow(Item(IDC_DUOFANG_LINE1), platform::SKIN_STATIC, "staticz", 0);
  platform::dsSkinWindow(Item(IDC_DUOFANG_LINE2), platform::SKIN_STATIC, "staticzz", 0);
  // A reopened pad starts with the gate open, even if an earlier pad closed before its guard timer
  // fired.
  g_duofangDialGuard = false;
  return true;
}

QComboBox* CDuofang::NumberBox() const { return Item<QComboBox>(IDC_DUOFANG_NUMBER); }

void CDuofang::RefreshRecentNumbers() {
  if (QComboBox* box = NumberBox()) FillRecentNumbers(*box, RecentBox::ThreeWay);
}

void CDuofang::Refuse(const std::string& text, bool errorSound) {
  SetItemText(IDC_DUOFANG_LINE1, Utf8(text));
  if (errorSound) platform::PlaySound(IDR_WAVE_ERROR);
}

void CDuofang::OnBnClickedCall() {
  // Only one three-way call runs at a time; a click during a call does nothing.
  if (g_session.duofangCallId != -1) return;
  SetItemText(IDC_DUOFANG_LINE1, QString());
  SetItemText(IDC_DUOFANG_LINE2, QString());
  // The raw text goes into the session first; it is replaced by the normalised number only once
  // accepted.
  g_session.duofangNumber = NumberBox() ? NumberBox()->currentText().toStdString() : std::string();
  // The gate runs before the number check, so a click that comes too fast gets the gate's text
  // even when the number is invalid.
  if (const auto refusal = CallIntervalGate(DialWindow::ThreeWay)) {
    Refuse(refusal->text, refusal->errorSound);
    return;
  }
  const DialNumber checked = ValidateDialNumber(DialVariant::ThreeWay, g_session.duofangNumber);
  if (!checked.accepted()) {
    Refuse(checked.refusal->text, checked.refusal->errorSound);
    return;
  }
  g_session.duofangNumber = checked.number;
  sip::Engine* engine = SipAgent();
  if (engine) CodecPreference(*engine, g_session.duofangNumber);
  if (const auto refusal = CheckBalanceGate(DialVariant::ThreeWay, g_session.duofangNumber, g_session.balance)) {
    Refuse(refusal->text, refusal->errorSound);
    return;
  }
  // For example, "0044…" on plan "by" is refused, while on any other plan the call goes on.
  if (g_session.duofangNumber.starts_with("00") && MonthlyPlan(g_session.planCode)) {
    Refuse(kMonthlyPlanAbroad, true);
    return;
  }

  SetItemText(IDC_DUOFANG_LINE1, QStringLiteral("开始拨打: ") + Utf8(g_session.duofangNumber));
  SetItemText(IDC_DUOFANG_LINE2, QStringLiteral("00:00:00"));
  platform::PlaySound(IDR_WAVE_DIAL);
  // Resets the answered flag to "0" for the new call.
  g_session.duofangAnswered = "0";
  // The gate is armed before MakeCall, so the pad refuses further calls for the gate's 10 s even
  // if the call fails at once.
  ArmCallIntervalGate(DialWindow::ThreeWay, *this);
  const std::string uri = "sip:" + g_session.duofangNumber + "@" + g_session.serverAddress;
  // The engine writes the id before its first report about the call.
  if (engine) engine->MakeCall(g_session.accountId, uri, &g_session.duofangCallId);
  // This lets OnClose hang up the call when the pad closes.
  g_session.hangUpDuofangWithCall = true;
}

void CDuofang::OnBnClickedHangup() {
  if (g_session.duofangCallId != -1) {
    if (sip::Engine* engine = SipAgent()) {
      // The current thread is registered with the engine before hanging up, as in OnClose.
      engine->RegisterThread();
      engine->Hangup(g_session.duofangCallId, 0);
    }
  }
  // Ended at once (or there was no call): the pad is ready again now;
  // otherwise the end report writes its lines.
  if (g_session.duofangCallId == -1) {
    SetItemText(IDC_DUOFANG_LINE1, QString::fromUtf8(kDuofangPrompt));
    SetItemText(IDC_DUOFANG_LINE2, QString());
    if (QComboBox* box = NumberBox()) box->setEditText(QString());
  }
}

void CDuofang::OnBnClickedKey(char key) { PressDialKey(NumberBox(), key, g_session.duofangCallId); }

void CDuofang::OnBnClickedBackspace() { PressBackspace(NumberBox()); }

void CDuofang::OnCbnEditchangeNumber() {
  // During a call, the message lines belong to the call's progress and are left alone.
  if (g_session.duofangCallId != -1) return;
  const bool empty = !NumberBox() || NumberBox()->currentText().isEmpty();
  SetItemText(IDC_DUOFANG_LINE1, empty ? QString::fromUtf8(kDuofangPrompt) : QString());
  SetItemText(IDC_DUOFANG_LINE2, QString());
}

void CDuofang::OnTimer(int id) {
  if (id == TIMER_DUOFANG_TALKING) {
    // Shows the whole seconds since g_session.duofangStart, for example 00:01:05.
    SetItemText(IDC_DUOFANG_LINE2, DurationSince(g_session.duofangStart));
  } else if (id == TIMER_DUOFANG_DIAL_GUARD) {
    // The guard timer reopens the interval gate and kills itself.
    ClearCallIntervalGate(DialWindow::ThreeWay, *this);
  }
}

void CDuofang::OnClose() {
  if (g_session.duofangCallId != -1 && g_session.hangUpDuofangWithCall) {
    // The flag is cleared first, so a second close sends no second hang-up.
    g_session.hangUpDuofangWithCall = false;
    if (sip::Engine* engine = SipAgent()) {
      engine->RegisterThread();
      engine->Hangup(g_session.duofangCallId, 0);
    }
  }
  if (g_pages.duofang == this) g_pages.duofang = nullptr;
  DefaultClose();
}

bool CDuofang::PreTranslateMessage(QKeyEvent& event) {
  switch (event.key()) {
    // Escape is consumed, so the dialog's default handling of it never runs. Return and Enter dial
    // as the call button does.
    case Qt::Key_Escape:
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnBnClickedCall();
      return true;
    default:
      return false;
  }
}
