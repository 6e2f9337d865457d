/*
 * Runs the callback page. The start click checks the two typed numbers through the shared dial
 * gates and validators, stores them in g_session with the old call id cleared, sends the start
 * command and arms a reset timer. Service reports come in through OnLegReport, which finds the leg
 * by its number and then either applies a state word to that leg's status and duration lines or
 * ends the leg and writes its call record. Each leg's state is reached through a CallbackLeg's
 * member pointers, so both legs share one code path. A hang-up pressed before the service names
 * the call waits in m_hangupPending until the own leg's first id arrives.
 */
#include "pages/calling/main_callback.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <array>
#include <string_view>

#include "pages/page_registry.h"
#include "pages/popup_dialog.h"
#include "pages/account/bind.h"
#include "pages/calling/call_duration.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/main_phone.h"
#include "pages/clear_call_records.h"
#include "platform/toolkit/key_filter.h"
#include "platform/toolkit/message_box.h"
#include "platform/web/shell.h"
#include "platform/toolkit/skin_items.h"
#include "platform/sound/sound.h"
#include "resources/dialogs/dialogs.h"
#include "resources/resource.h"
#include "session/call_records.h"
#include "session/command_channel.h"
#include "session/session_state.h"
#include "session/web_pages.h"

using platform::Command;
using platform::Notify;
using platform::On;

// One leg of the callback: where its state lives in the session and where
// the page shows it.
struct CallbackLeg {
  // These are pointers to members of SessionState, applied as g_session.*leg.number, so one
  // routine serves either leg without naming its fields.
  std::string SessionState::*number;
  std::string SessionState::*answered;
  std::int64_t SessionState::*start;
  int statusLine;
  int durationLine;
  int timer;
  // Only the own leg's reports may set the call id that the hang-up command uses.
  bool own;
};

namespace {

// The subscriber's own leg, with its status line, duration line and talking timer; kOtherLeg below
// mirrors it for the other party.
constexpr CallbackLeg kOwnLeg{&SessionState::callbackOwnNumber,
                              &SessionState::callbackOwnAnswered,
                              &SessionState::callbackOwnStart,
                              IDC_CALLBACK_OWN_STATUS,
                              IDC_CALLBACK_OWN_DURATION,
                              TIMER_CALLBACK_OWN_TALKING,
                              true};
constexpr CallbackLeg kOtherLeg{&SessionState::callbackOtherNumber,
                                &SessionState::callbackOtherAnswered,
                                &SessionState::callbackOtherStart,
                                IDC_CALLBACK_OTHER_STATUS,
                                IDC_CALLBACK_OTHER_DURATION,
                                TIMER_CALLBACK_OTHER_TALKING,
                                false};

// The states a running leg reports; "endcall" ends the leg.
struct LegState {
  // Compared with the report's state word; "endcall" is not in this table and OnLegReport handles
  // it before any lookup.
  std::string_view word;
  // The text written to the leg's status line.
  const char* status;
  bool durationFromZero;  // the duration line shows "00:00:00" again
  bool answer;            // the leg is answered: its duration starts
};

constexpr const char kTalking[] = "正在通话..";

// Example: "calling" writes its status and "00:00:00". "progress" writes its status and leaves the
// duration line as it was. "callanswer" writes the talking text, zeroes the duration and starts
// the leg's timer.
constexpr std::array kLegStates = {
    LegState{"calling", "正在呼叫..", true, false},
    LegState{"progress", "正在震铃..", false, false},
    LegState{"callanswer", kTalking, true, true},
};
constexpr std::string_view kLegEnded = "endcall";

constexpr const char* kStarting = "发起呼叫..";
constexpr const char* kZeroDuration = "00:00:00";
constexpr const char* kClearConfirmation = "您正要删除所有回拨电话对方号码记录,请确认!         ";

// Each control id is paired with its skin kind and skin name; SkinDialogItems applies them at
// initialisation.
constexpr platform::SkinItem kSkinItems[] = {
    {1016, platform::SKIN_BUTTON, "button_mark"},
    {1006, platform::SKIN_STATIC, "static_call"},
    {IDC_CALLBACK_BIND_PHONE, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_CALLBACK_OWN_NUMBER, platform::SKIN_COMBOBOX, "combobox"},
    {IDC_CALLBACK_OWN_STATUS, platform::SKIN_STATIC, "static_call_stat"},
    {IDC_CALLBACK_OWN_DURATION, platform::SKIN_STATIC, "static_call_stat"},
    {1007, platform::SKIN_STATIC, "static_call"},
    {IDC_CALLBACK_CLEAR_RECORDS, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_CALLBACK_OTHER_NUMBER, platform::SKIN_COMBOBOX, "combobox"},
    {IDC_CALLBACK_OTHER_STATUS, platform::SKIN_STATIC, "static_call_stat"},
    {IDC_CALLBACK_OTHER_DURATION, platform::SKIN_STATIC, "static_call_stat"},
    {IDC_CALLBACK_MESSAGE, platform::SKIN_STATIC, "staticlogin"},
    {IDC_CALLBACK_START, platform::SKIN_BUTTON, "button_callback"},
    {IDC_CALLBACK_HANGUP, platform::SKIN_BUTTON, "button_callback_hangup"},
    {IDC_CALLBACK_MOBILE_HELP, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_CALLBACK_ADDRESS_BOOK, platform::SKIN_STATIC, "linkstatic2"},
};

// ClearLines empties every one of these, the message line included, so a reset or a leg's end
// leaves no old status or refusal text.
constexpr int kLegLines[] = {IDC_CALLBACK_OWN_STATUS, IDC_CALLBACK_OWN_DURATION,
                             IDC_CALLBACK_OTHER_STATUS, IDC_CALLBACK_OTHER_DURATION,
                             IDC_CALLBACK_MESSAGE};

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// A linear search; an unknown word gives nullptr, and ApplyLegState then ignores the report.
const LegState* FindLegState(const std::string& word) {
  for (const LegState& state : kLegStates) {
    if (word == state.word) return &state;
  }
  return nullptr;
}

// The leg a report's number belongs to; a leg whose number was emptied at
// its end takes no more reports.
const CallbackLeg* LegOf(const std::string& phone) {
  if (phone.empty()) return nullptr;
  // The own leg is tested first, so a number held by both legs would go to the own leg.
  if (phone == g_session.callbackOwnNumber) return &kOwnLeg;
  if (phone == g_session.callbackOtherNumber) return &kOtherLeg;
  return nullptr;
}

}  // namespace

CMainCallback::CMainCallback() : CDialog(resources::kDialog131) {}

CMainCallback::~CMainCallback() {
  // The registry is cleared only while it still names this page, so a newer page registered in its
  // place keeps its entry.
  if (g_pages.mainCallback == this) g_pages.mainCallback = nullptr;
}

platform::MessageMap CMainCallback::GetMessageMap() const {
  // Built once; each entry binds a control's notification to a member handler.
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_CALLBACK_START, Notify::Clicked), &CMainCallback::OnBnClickedStart),
      On(Command(IDC_CALLBACK_HANGUP, Notify::Clicked), &CMainCallback::OnBnClickedHangup),
      On(Command(IDC_CALLBACK_OTHER_NUMBER, Notify::SelChange),
         &CMainCallback::OnCbnSelchangeOtherNumber),
      On(Command(IDC_CALLBACK_BIND_PHONE, Notify::Clicked), &CMainCallback::OnStnClickedBindPhone),
      On(Command(IDC_CALLBACK_CLEAR_RECORDS, Notify::Clicked),
         &CMainCallback::OnStnClickedClearRecords),
      On(Command(IDC_CALLBACK_MOBILE_HELP, Notify::Clicked),
         &CMainCallback::OnStnClickedMobileHelp),
      On(Command(IDC_CALLBACK_ADDRESS_BOOK, Notify::Clicked),
         &CMainCallback::OnStnClickedAddressBook),
  };
  return map;
}

void CMainCallback::DoDataExchange() {
  // This must run before the refresh calls in OnInitDialog, which do nothing while these pointers
  // are null.
  m_comboOwnNumber = Item<QComboBox>(IDC_CALLBACK_OWN_NUMBER);
  m_comboOtherNumber = Item<QComboBox>(IDC_CALLBACK_OTHER_NUMBER);
  m_staticMessage = Item<QLabel>(IDC_CALLBACK_MESSAGE);
}

bool CMainCallback::OnInitDialog() {
  DoDataExchange();
  platform::SkinDialogItems(*this, "dialog_mainbankcallback", kSkinItems);
  // Registered so that other pages can reach this one through g_pages.
  g_pages.mainCallback = this;
  g_callbackDialGuard = false;
  RefreshOwnNumbers();
  RefreshRecentNumbers();
  return true;
}

bool CMainCallback::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }

void CMainCallback::RefreshOwnNumbers() {
  if (!m_comboOwnNumber) return;
  // The typed text is saved before clear() wipes it and is put back at the end.
  const QString typed = m_comboOwnNumber->currentText();
  m_comboOwnNumber->clear();
  // The service writes "(null)" for an account without a bound mobile; that
  // is no number to offer.
  const std::string& bound = g_session.boundPhone;
  if (!bound.empty() && bound != kNullText) m_comboOwnNumber->addItem(Utf8(bound));
  // With no item selected, the edit text set next is what the box shows, not the bound number.
  m_comboOwnNumber->setCurrentIndex(-1);
  m_comboOwnNumber->setEditText(typed);
}

void CMainCallback::RefreshRecentNumbers() {
  // The box is refilled from the callback records; this is skipped before the box is bound.
  if (m_comboOtherNumber) FillRecentNumbers(*m_comboOtherNumber, RecentBox::Callback);
}

void CMainCallback::Refuse(const std::string& text, bool errorSound) {
  // Refusals go to the message line; the error sound plays only when the refusal asks for it.
  SetItemText(IDC_CALLBACK_MESSAGE, Utf8(text));
  if (errorSound) platform::PlaySound(IDR_WAVE_ERROR);
}

void CMainCallback::ShowHangup(bool shown) {
  // The hang-up and start buttons are shown alternately, never both at once.
  ShowItem(IDC_CALLBACK_HANGUP, shown);
  ShowItem(IDC_CALLBACK_START, !shown);
}

void CMainCallback::ClearLines() {
  for (const int id : kLegLines) SetItemText(id, QString());
}

void CMainCallback::OnBnClickedStart() {
  // The typed numbers stay local until the command goes out: a refused click
  // must not take the running legs' numbers away from their reports.
  const std::string ownTyped = m_comboOwnNumber->currentText().toStdString();
  const std::string otherTyped = m_comboOtherNumber->currentText().toStdString();
  // Checks run in this order: the call-interval gate, the own number, the other number, the two
  // numbers differing, then balance. The first failure writes its text and returns, leaving the
  // session untouched.
  if (const auto refusal = CallIntervalGate(DialWindow::Callback)) {
    Refuse(refusal->text, refusal->errorSound);
    return;
  }
  const DialNumber own = ValidateDialNumber(DialVariant::CallbackOwn, ownTyped);
  if (!own.accepted()) {
    Refuse(own.refusal->text, own.refusal->errorSound);
    return;
  }
  const DialNumber other = ValidateDialNumber(DialVariant::CallbackOther, otherTyped);
  if (!other.accepted()) {
    Refuse(other.refusal->text, other.refusal->errorSound);
    return;
  }
  if (const auto refusal = CheckCallbackNumbersDiffer(own.number, other.number)) {
    Refuse(refusal->text, refusal->errorSound);
    return;
  }
  // Once both numbers are accepted, old refusal text is removed before the balance check judges
  // the own number against g_session.balance.
  SetItemText(IDC_CALLBACK_MESSAGE, QString());
  if (const auto refusal =
          CheckBalanceGate(DialVariant::CallbackOwn, own.number, g_session.balance)) {
    Refuse(refusal->text, refusal->errorSound);
    return;
  }

  SetItemText(IDC_CALLBACK_OWN_STATUS, QString::fromUtf8(kStarting));
  SetItemText(IDC_CALLBACK_OWN_DURATION, QString::fromUtf8(kZeroDuration));
  // Both legs start unanswered, so a leg that ends before "callanswer" is recorded with "0".
  g_session.callbackOwnAnswered = "0";
  g_session.callbackOtherAnswered = "0";
  g_session.callbackOwnNumber = own.number;
  g_session.callbackOtherNumber = other.number;
  // The id of an earlier callback would hang up the wrong call.
  g_session.callbackCallId.clear();
  // A hang-up left pending from an earlier request must not fire on this call's id.
  m_hangupPending = false;
  platform::PlaySound(IDR_WAVE_DIAL);
  SendServiceCommand(StartCallbackCommand(own.number, other.number));
  // Arms the interval gate; TIMER_CALLBACK_DIAL_GUARD clears it later in OnTimer.
  ArmCallIntervalGate(DialWindow::Callback, *this);
  // If no leg reports within kCallbackResetMs (8000 ms), OnTimer treats the request as lost and
  // resets the page; the first valid report kills this timer in ApplyLegState.
  SetTimer(TIMER_CALLBACK_RESET, kCallbackResetMs);
}

void CMainCallback::OnBnClickedHangup() {
  platform::PlaySound(IDR_WAVE_CLICK);
  if (g_session.callbackCallId.empty()) {
    // The service has not named the call yet; "callbackhangup," would name none.
    m_hangupPending = true;
    return;
  }
  // SendHangup clears the pending flag first, so the command goes out only once.
  SendHangup();
}

void CMainCallback::SendHangup() {
  // ApplyLegState also calls this when a pending hang-up finds its call id.
  m_hangupPending = false;
  SendServiceCommand(CallbackHangupCommand());
}

void CMainCallback::OnLegReport(const std::string& phone, const std::string& state,
                                const std::string& callId) {
  // Reports for numbers that no leg holds are dropped here, before the state word is read.
  const CallbackLeg* leg = LegOf(phone);
  if (!leg) return;
  if (state == kLegEnded) {
    EndLeg(*leg);
    return;
  }
  ApplyLegState(*leg, state, callId);
}

void CMainCallback::ApplyLegState(const CallbackLeg& leg, const std::string& word,
                                  const std::string& callId) {
  const LegState* state = FindLegState(word);
  // An unknown state word changes nothing, not even the reset timer.
  if (!state) return;
  // A leg the service reports on is running: it can be hung up, and the page
  // no longer falls back to idle for want of a report.
  KillTimer(TIMER_CALLBACK_RESET);
  ShowHangup(true);
  // The id comes only from the own leg, and each own report with a non-empty id replaces the
  // stored one.
  if (leg.own && !callId.empty()) {
    g_session.callbackCallId = callId;
    if (m_hangupPending) SendHangup();
  }
  // Example: the first "callanswer" finds the status line not yet showing kTalking. It writes that
  // text, zeroes the duration, stamps the start in epoch seconds, sets answered to "1" and starts
  // the 984 ms timer. A second "callanswer" returns here and keeps the first start time, although
  // the steps above it still ran.
  const bool talking = ItemText(leg.statusLine) == QString::fromUtf8(kTalking);
  if (state->answer && talking) return;  // a repeated answer keeps the duration running
  SetItemText(leg.statusLine, QString::fromUtf8(state->status));
  if (state->durationFromZero) SetItemText(leg.durationLine, QString::fromUtf8(kZeroDuration));
  if (state->answer) {
    // ShowDuration formats the time since this stamp on each timer tick.
    g_session.*leg.start = QDateTime::currentSecsSinceEpoch();
    g_session.*leg.answered = "1";
    SetTimer(leg.timer, kCallbackTalkingMs);
  }
}

void CMainCallback::EndLeg(const CallbackLeg& leg) {
  // The record's answered flag is "1" only when the leg's field is exactly "1". The number is read
  // here, before the clear below empties it.
  WriteCallRecord(g_session.*leg.number, g_session.*leg.answered == "1" ? "1" : "0", std::nullopt,
                  kCallTypeCallback);
  // Ending either leg clears every line, brings back the start button and stops both legs' talking
  // timers.
  ClearLines();
  ShowHangup(false);
  KillTimer(TIMER_CALLBACK_OWN_TALKING);
  KillTimer(TIMER_CALLBACK_OTHER_TALKING);
  // The other leg keeps its number, so its own end still writes its record.
  (g_session.*leg.number).clear();
  // The new record is offered in the softphone page's list when that page is registered, and in
  // both of this page's boxes.
  if (CMainPhone* phone = g_pages.mainPhone) phone->RefreshRecentNumbers();
  RefreshOwnNumbers();
  RefreshRecentNumbers();
}

void CMainCallback::ShowDuration(const CallbackLeg& leg) {
  // Called every kCallbackTalkingMs by the leg's own timer.
  SetItemText(leg.durationLine, DurationSince(g_session.*leg.start));
}

void CMainCallback::OnTimer(int id) {
  switch (id) {
    case TIMER_CALLBACK_OWN_TALKING:
      ShowDuration(kOwnLeg);
      break;
    case TIMER_CALLBACK_OTHER_TALKING:
      ShowDuration(kOtherLeg);
      break;
    case TIMER_CALLBACK_RESET:
      // No leg reported: the request is taken as lost.
      KillTimer(TIMER_CALLBACK_RESET);
      ClearLines();
      ShowHangup(false);
      break;
    case TIMER_CALLBACK_CLEAR_PICK:
      // The pick timer belongs to the address-book helper, which works on the other-number box.
      m_addressPick.OnTimer(id, *m_comboOtherNumber);
      break;
    case TIMER_CALLBACK_DIAL_GUARD:
      // Ends the interval gate armed by the start click.
      ClearCallIntervalGate(DialWindow::Callback, *this);
      break;
    default:
      break;
  }
}

void CMainCallback::OnCbnSelchangeOtherNumber() {
  m_addressPick.OnSelectionChanged(*m_comboOtherNumber);
}

void CMainCallback::SetOtherNumber(const QString& number) {
  // Ignored before the box is bound.
  if (m_comboOtherNumber) m_addressPick.HandOver(*m_comboOtherNumber, number);
}

void CMainCallback::OnStnClickedAddressBook() { PickFromAddressBook("callback"); }

void CMainCallback::OnStnClickedBindPhone() {
  // The closed dialog stays until this replaces it.
  ShowPopupDialog(m_bind, g_pages.bind, this);
}

void CMainCallback::OnStnClickedClearRecords() {
  const int answer = platform::MessageBox(QString::fromUtf8(kClearConfirmation),
                                          QStringLiteral("警告"), platform::MbType::OkCancel, this);
  // Only OK clears the records; Cancel or closing the box returns without clearing them.
  if (answer != platform::IDOK) return;
  ClearCallRecords();
}

void CMainCallback::OnStnClickedMobileHelp() {
  // Opens the page's link in the system browser.
  platform::OpenUrlInBrowser(Utf8(WebPages::MobilePage()));
}
