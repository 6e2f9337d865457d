/*
 * Validates and sends a text message. OnBnClickedSend copies the recipient box and the text into
 * g_smsRecipient and g_smsText, checks the session's plan, the recipient and the text, normalises
 * both, and hands copies to SendSmsThread. The worker posts the SMS form with the session's SIP
 * user and token, and OnSmsAnswer shows the outcome on the message line. The recipient box is
 * filled from recent numbers and from the address book through m_addressPick, which also receives
 * selection changes and timer ticks.
 */
#include "pages/account/main_fax.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

#include "pages/page_registry.h"
#include "pages/calling/dial_rules.h"
#include "pages/form_request.h"
#include "platform/toolkit/skin_items.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/skin.h"
#include "platform/sound/sound.h"
#include "resources/dialogs/dialogs.h"
#include "resources/resource.h"
#include "session/account_forms.h"
#include "session/md5.h"
#include "session/service_text.h"
#include "session/session_state.h"
#include "session/text_conversion.h"
#include "session/web_pages.h"

using platform::Command;
using platform::Notify;
using platform::On;

std::string g_smsRecipient;
std::string g_smsText;

namespace {

// In the order the page skins them.
constexpr platform::SkinItem kSkinItems[] = {
    {IDC_FAX_MARK, platform::SKIN_BUTTON, "button_mark"},
    {IDC_FAX_RECIPIENT_LABEL, platform::SKIN_STATIC, "static"},
    {IDC_FAX_TEXT_LABEL, platform::SKIN_STATIC, "static"},
    {IDC_FAX_TEXT, platform::SKIN_EDIT, "edit1"},
    {IDC_FAX_RECIPIENT, platform::SKIN_COMBOBOX, "combobox"},
    {IDC_FAX_SEND, platform::SKIN_BUTTON, "button"},
    {IDC_FAX_MESSAGE, platform::SKIN_STATIC, "staticlogin"},
};

// The packages that may send SMS.
constexpr std::string_view kSmsPlans[] = {"全时标准", "手机标准"};

constexpr const char* kRecipientFormatError = "手机号码格式错误";

// An exact comparison against the two plan codes in kSmsPlans; any other code, the empty one
// included, is refused.
bool PlanMaySendSms(const std::string& plan) {
  for (const std::string_view allowed : kSmsPlans) {
    if (plan == allowed) return true;
  }
  return false;
}

// The recipient's refusal text, or null when it passes.
const char* RecipientRefusal(const std::string& recipient) {
  // Checked in order: empty, then a Cp936Length from 8 to 12, then a first character of '1' or
  // '0'. Example: a recipient of length 11 starting with '1' passes, while one of length 7 gets
  // the format error. Nothing else in the text is checked.
  if (recipient.empty()) return "请输入接收手机号码";
  const std::size_t length = Cp936Length(recipient);
  if (length < 8 || length > 12) return kRecipientFormatError;
  if (recipient.front() != '1' && recipient.front() != '0') return kRecipientFormatError;
  return nullptr;
}

std::string FullWidthCommas(std::string text) {
  // The search resumes where the replacement begins; the full-width comma's UTF-8 bytes hold no
  // ASCII comma, so the loop never finds it again. Example: "a,b,c" is rewritten twice.
  for (std::size_t at = text.find(','); at != std::string::npos; at = text.find(',', at)) {
    text.replace(at, 1, "，");
  }
  return text;
}

}  // namespace

CMainFax::CMainFax() : CDialog(resources::kDialog133) {}

// Cleared only if the registry still names this page.
CMainFax::~CMainFax() {
  if (g_pages.mainFax == this) g_pages.mainFax = nullptr;
}

platform::MessageMap CMainFax::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_FAX_SEND, Notify::Clicked), &CMainFax::OnBnClickedSend),
      On(Command(IDC_FAX_RECIPIENT, Notify::SelChange), &CMainFax::OnCbnSelchangeRecipient),
      // The decoration's click does nothing.
      {Command(IDC_FAX_MARK, Notify::Clicked), [](platform::CDialog&) { return 0L; }},
      {Command(1029, Notify::Clicked), [](platform::CDialog&) { return 0L; }},
  };
  return map;
}

bool CMainFax::OnInitDialog() {
  m_editText = Item<QPlainTextEdit>(IDC_FAX_TEXT);
  m_staticMessage = Item<QLabel>(IDC_FAX_MESSAGE);
  m_comboRecipient = Item<QComboBox>(IDC_FAX_RECIPIENT);
  platform::SkinDialogItems(*this, "dialog_mainbankkong", kSkinItems);
  g_pages.mainFax = this;
  // The 120-character text limit is counted by Cp936Length.
  platform::SetLimitText(m_editText, kSmsTextLimit, Cp936Length);
  RefreshRecentNumbers();
  return true;
}

bool CMainFax::PreTranslateMessage(QKeyEvent& event) {
  // Escape is always stopped here.
  if (event.key() == Qt::Key_Escape) return true;
  // Enter in the text is a new line of the message; the key goes no further,
  // so the main window, which keeps Enter from its pages, never sees it.
  const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
  // When the text is read-only or lacks the focus, Enter passes on as usual.
  if (enter && m_editText && m_editText->hasFocus() && !m_editText->isReadOnly()) {
    m_editText->insertPlainText(QStringLiteral("\n"));
    return true;
  }
  return false;
}

void CMainFax::RefreshRecentNumbers() {
  if (m_comboRecipient) FillRecentNumbers(*m_comboRecipient, RecentBox::Sms);
}

void CMainFax::SetRecipient(const QString& number) {
  if (m_comboRecipient) m_addressPick.HandOver(*m_comboRecipient, number);
}

// A null focus, as for the plan refusal, leaves the focus where it is.
void CMainFax::Refuse(const char* text, QWidget* focus) {
  SetItemText(IDC_FAX_MESSAGE, QString::fromUtf8(text));
  platform::PlaySound(IDR_WAVE_ERROR);
  if (focus) focus->setFocus();
}

void CMainFax::OnBnClickedSend() {
  // The globals take the raw texts before any check, so even a refused send overwrites them.
  g_smsRecipient = ItemText(IDC_FAX_RECIPIENT).toStdString();
  g_smsText = ItemText(IDC_FAX_TEXT).toStdString();
  if (!PlanMaySendSms(g_session.planCode)) {
    Refuse("您的套餐不允许使用短信", nullptr);
    return;
  }
  if (const char* refusal = RecipientRefusal(g_smsRecipient)) {
    Refuse(refusal, m_comboRecipient);
    return;
  }
  // A mobile number written with a leading "0".
  if (g_smsRecipient.size() == 12 && g_smsRecipient.starts_with("01")) g_smsRecipient.erase(0, 1);
  // Checked after the recipient, so a bad number is reported first.
  if (g_smsText.empty()) {
    Refuse("请输入短信内容", m_editText);
    return;
  }
  // The service takes the comma as its field separator.
  g_smsText = FullWidthCommas(g_smsText);
  SendSmsThread(this, g_smsRecipient, g_smsText);
}

void CMainFax::OnSmsAnswer(bool answered, const std::string& answer) {
  if (!answered) {
    platform::PlaySound(IDR_WAVE_ERROR);
    SetItemText(IDC_FAX_MESSAGE, QStringLiteral("服务器通讯出现异常!"));
    return;
  }
  if (IsSmsSubmittedAnswer(answer)) {
    // A submitted message clears the recipient but keeps the text.
    SetItemText(IDC_FAX_RECIPIENT, QString());
    SetItemText(IDC_FAX_MESSAGE, QStringLiteral("提交完毕"));
    return;
  }
  // A refusal, worded by the service.
  SetItemText(IDC_FAX_MESSAGE, QString::fromStdString(FromServiceUtf8(answer)));
}

void CMainFax::OnCbnSelchangeRecipient() {
  if (m_comboRecipient) m_addressPick.OnSelectionChanged(*m_comboRecipient);
}

// Ticks go to m_addressPick, which was built with TIMER_FAX_CLEAR_PICK.
void CMainFax::OnTimer(int id) {
  if (m_comboRecipient) m_addressPick.OnTimer(id, *m_comboRecipient);
}

void SendSmsThread(QPointer<CMainFax> page, std::string recipient, std::string text) {
  // A page already destroyed sends nothing.
  if (!page) return;
  PostFormFor(page.data(), WebPages::SmsForm(),
              SmsForm(g_session.sipUser, MakeWebToken(g_session.sipPassword, g_session.sipUser),
                      recipient, text),
              [fax = page.data()](bool answered, const std::string& answer) {
                fax->OnSmsAnswer(answered, answer);
              });
}
