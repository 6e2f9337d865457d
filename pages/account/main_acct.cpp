/*
 * Runs the prepaid-card page. Check and Charge each validate the two card fields, mark a request
 * as running and hand copies of the card number and password to a worker. The worker posts the
 * card form with the session's SIP user and a token made from its password. The reply comes back
 * through a pointer-to-member handler into OnCheckAnswer or OnRechargeAnswer, which end the
 * running state before showing the result on the status line. requestRunning_ and the two focus
 * pointers are the shared state: SetRequestRunning(true) must come before the worker, and
 * SetRequestRunning(false) comes first in each answer handler.
 */
#include "pages/account/main_acct.h"

#include <QApplication>
#include <QLineEdit>

#include "pages/page_registry.h"
#include "pages/form_request.h"
#include "platform/toolkit/key_filter.h"
#include "platform/toolkit/skin_items.h"
#include "platform/toolkit/controls.h"
#include "platform/web/shell.h"
#include "platform/toolkit/skin.h"
#include "platform/sound/sound.h"
#include "resources/dialogs/dialogs.h"
#include "resources/resource.h"
#include "session/account_forms.h"
#include "session/md5.h"
#include "session/session_state.h"
#include "session/web_pages.h"
#include "session/text_conversion.h"

using platform::Command;
using platform::Notify;
using platform::On;

namespace {

// In the order the page skins them.
constexpr platform::SkinItem kSkinItems[] = {
    {IDC_ACCT_MARK, platform::SKIN_BUTTON, "button_mark"},
    {IDC_ACCT_NUMBER_LABEL, platform::SKIN_STATIC, "static_call_stat"},
    {IDC_ACCT_PASSWORD_LABEL, platform::SKIN_STATIC, "static_call_stat"},
    {IDC_ACCT_STATUS, platform::SKIN_STATIC, "staticlogin"},
    {IDC_ACCT_CARD_NUMBER, platform::SKIN_EDIT, "edit1"},
    {IDC_ACCT_CARD_PASSWORD, platform::SKIN_EDIT, "edit1"},
    {IDC_ACCT_CHECK, platform::SKIN_BUTTON, "button"},
    {IDC_ACCT_CHARGE, platform::SKIN_BUTTON, "button"},
    {IDC_ACCT_ONLINE, platform::SKIN_STATIC, "linkstatic2"},
};

constexpr const char* kCommunicationError = "服务器通讯出现异常!";

using AnswerHandler = void (CMainAcct::*)(bool, const std::string&);

// Shared body of both workers: the card action goes into the form, and the handler decides which
// answer method receives the reply.
void StartCardWorker(QPointer<CMainAcct> page, CardAction action, std::string cardNumber,
                     std::string cardPassword, AnswerHandler handler) {
  // A page already destroyed gets no request at all.
  if (!page) return;
  // The token is MakeWebToken of the session's SIP password and user; the lambda calls the chosen
  // member through ->*.
  PostFormFor(page.data(), WebPages::TopUpForm(),
              CardForm(action, g_session.sipUser,
                       MakeWebToken(g_session.sipPassword, g_session.sipUser), cardNumber,
                       cardPassword),
              [acct = page.data(), handler](bool answered, const std::string& answer) {
                (acct->*handler)(answered, answer);
              });
}

}  // namespace

CMainAcct::CMainAcct() : CDialog(resources::kDialog135) {}

CMainAcct::~CMainAcct() {
  // Cleared only if the registry still names this page, so a newer page that registered since is
  // kept.
  if (g_pages.mainAcct == this) g_pages.mainAcct = nullptr;
}

platform::MessageMap CMainAcct::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_ACCT_CHECK, Notify::Clicked), &CMainAcct::OnBnClickedCheck),
      On(Command(IDC_ACCT_CHARGE, Notify::Clicked), &CMainAcct::OnBnClickedRecharge),
      On(Command(IDC_ACCT_ONLINE, Notify::Clicked), &CMainAcct::OnStnClickedOnlineTopUp),
  };
  return map;
}

bool CMainAcct::OnInitDialog() {
  m_editCardNumber = Item<QLineEdit>(IDC_ACCT_CARD_NUMBER);
  m_editCardPassword = Item<QLineEdit>(IDC_ACCT_CARD_PASSWORD);
  platform::SkinDialogItems(*this, "dialog_mainbankacct", kSkinItems);
  // Both limits are counted by Cp936Length: 18 for the number, 10 for the password.
  platform::SetLimitText(m_editCardNumber, kCardNumberLimit, Cp936Length);
  platform::SetLimitText(m_editCardPassword, kCardPasswordLimit, Cp936Length);
  g_pages.mainAcct = this;
  return true;
}

// Returning true stops the key; IsEscOrEnter decides which keys that is.
bool CMainAcct::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }

// The number is checked before the password, so with both empty only the number's message shows
// and the number edit takes the focus; the edit pointers stay null if Item found no such control.
bool CMainAcct::CardTyped() {
  if (ItemText(IDC_ACCT_CARD_NUMBER).isEmpty()) {
    platform::PlaySound(IDR_WAVE_ERROR);
    SetItemText(IDC_ACCT_STATUS, QStringLiteral("请输入充值卡号码!"));
    if (m_editCardNumber) m_editCardNumber->setFocus();
    return false;
  }
  if (ItemText(IDC_ACCT_CARD_PASSWORD).isEmpty()) {
    platform::PlaySound(IDR_WAVE_ERROR);
    SetItemText(IDC_ACCT_STATUS, QStringLiteral("请输入充值卡密码!"));
    if (m_editCardPassword) m_editCardPassword->setFocus();
    return false;
  }
  return true;
}

void CMainAcct::SetRequestRunning(bool running) {
  // One card request at a time: a second click cannot charge a card twice
  // or leave the status line to whichever answer comes last.
  requestRunning_ = running;
  // Read before the buttons are disabled, because disabling the focused button moves the focus
  // away.
  QWidget* const pressed = running ? QApplication::focusWidget() : nullptr;
  if (QWidget* check = Item(IDC_ACCT_CHECK)) check->setEnabled(!running);
  if (QWidget* charge = Item(IDC_ACCT_CHARGE)) charge->setEnabled(!running);
  if (running) {
    // A disabled button hands its focus on; a keyboard user gets it back
    // where it was when the answer comes, unless it was moved meanwhile.
    const bool handedOn = pressed && pressed != QApplication::focusWidget();
    // Example: a keyboard user on Check presses Space, Check is disabled and the focus lands
    // elsewhere, so Check is kept as the before widget and the new holder as the during widget; if
    // the focus did not move, both stay null and nothing is restored.
    focusBeforeRequest_ = handedOn ? pressed : nullptr;
    focusDuringRequest_ = handedOn ? QApplication::focusWidget() : nullptr;
    return;
  }
  // This runs after the buttons were enabled again above, since a disabled widget cannot take the
  // focus; a QPointer whose widget was destroyed reads null and is skipped.
  if (focusBeforeRequest_ && QApplication::focusWidget() == focusDuringRequest_) {
    focusBeforeRequest_->setFocus(Qt::OtherFocusReason);
  }
  focusBeforeRequest_ = nullptr;
  focusDuringRequest_ = nullptr;
}

void CMainAcct::StartCardRequest(const QString& status, CardWorker worker) {
  // The running check comes first, so a click during a request neither plays the error sound nor
  // changes the status.
  if (requestRunning_ || !CardTyped()) return;
  SetItemText(IDC_ACCT_STATUS, status);
  SetRequestRunning(true);
  // The texts are read at this moment and converted to UTF-8 by toStdString for the worker's own
  // strings.
  worker(this, ItemText(IDC_ACCT_CARD_NUMBER).toStdString(),
         ItemText(IDC_ACCT_CARD_PASSWORD).toStdString());
}

void CMainAcct::OnBnClickedCheck() {
  StartCardRequest(QStringLiteral("正在进行充值卡检测.."), CheckCardThread);
}

void CMainAcct::OnBnClickedRecharge() {
  StartCardRequest(QStringLiteral("正在进行充值卡充值.."), RechargeCardThread);
}

void CMainAcct::ShowCommunicationError() {
  platform::PlaySound(IDR_WAVE_ERROR);
  SetItemText(IDC_ACCT_STATUS, QString::fromUtf8(kCommunicationError));
}

void CMainAcct::OnCheckAnswer(bool answered, const std::string& answer) {
  // First, so the buttons return whether or not an answer came.
  SetRequestRunning(false);
  if (!answered) {
    ShowCommunicationError();
    return;
  }
  // The status shows whatever CardAnswerText makes of the raw answer; no sound plays for a check.
  SetItemText(IDC_ACCT_STATUS, QString::fromStdString(CardAnswerText(answer)));
}

void CMainAcct::OnRechargeAnswer(bool answered, const std::string& answer) {
  SetRequestRunning(false);
  if (!answered) {
    ShowCommunicationError();
    return;
  }
  // Only an answer that IsRechargeDoneAnswer accepts empties both card fields; any other answer
  // keeps them typed and plays the error sound.
  if (IsRechargeDoneAnswer(answer)) {
    SetItemText(IDC_ACCT_CARD_NUMBER, QString());
    SetItemText(IDC_ACCT_CARD_PASSWORD, QString());
    SetItemText(IDC_ACCT_STATUS, QStringLiteral("充值成功,请重启软件"));
    return;
  }
  platform::PlaySound(IDR_WAVE_ERROR);
  SetItemText(IDC_ACCT_STATUS, QString::fromStdString(CardAnswerText(answer)));
}

void CMainAcct::OnStnClickedOnlineTopUp() {
  platform::OpenUrlInBrowser(QString::fromStdString(WebPages::TopUpAccount()));
}

// The two workers differ only in the card action and the answer method they pass on.
void CheckCardThread(QPointer<CMainAcct> page, std::string cardNumber, std::string cardPassword) {
  StartCardWorker(std::move(page), CardAction::Check, std::move(cardNumber),
                  std::move(cardPassword), &CMainAcct::OnCheckAnswer);
}

void RechargeCardThread(QPointer<CMainAcct> page, std::string cardNumber,
                        std::string cardPassword) {
  StartCardWorker(std::move(page), CardAction::Charge, std::move(cardNumber),
                  std::move(cardPassword), &CMainAcct::OnRechargeAnswer);
}
