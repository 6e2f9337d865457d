/*
 * Implements the mobile-binding dialog and its HTTP request. OnBnClickedOk checks the typed number
 * and starts BindPhoneThread, and m_submitting blocks further clicks until OnBindPhoneAnswer runs.
 * The worker sorts the service's answer into a result and posts it to the GUI thread. There
 * g_session.boundPhone is updated, and the result is forwarded only to a dialog that is still
 * open. The reply checks m_open, which OnInitDialog sets and OnClose clears, because the registry
 * may still hold a closed dialog. Closing refreshes the callback page's own numbers through
 * g_pages.mainCallback.
 */
#include "pages/account/bind.h"

#include <QLineEdit>
#include <QPointer>
#include <algorithm>

#include "pages/page_host.h"
#include "pages/page_registry.h"
#include "pages/calling/main_callback.h"
#include "platform/toolkit/key_filter.h"
#include "platform/toolkit/controls.h"
#include "platform/core/gui_thread.h"
#include "platform/toolkit/skin_items.h"
#include "platform/sound/sound.h"
#include "platform/core/workers.h"
#include "resources/dialogs/dialogs.h"
#include "resources/resource.h"
#include "session/account_forms.h"
#include "session/command_channel.h"
#include "session/database.h"
#include "session/http_post.h"
#include "session/service_text.h"
#include "session/session_state.h"
#include "session/web_pages.h"
#include "session/text_conversion.h"

using platform::Command;
using platform::Notify;
using platform::On;

namespace {

constexpr platform::SkinItem kSkinItems[] = {
    {IDC_BIND_PHONE, platform::SKIN_EDIT, "edit1"},
    {IDC_BIND_OK, platform::SKIN_BUTTON, "button"},
    {IDC_BIND_MESSAGE, platform::SKIN_STATIC, "staticlogin"},
    {IDC_BIND_LABEL, platform::SKIN_STATIC, "static"},
    {IDC_BIND_MARK, platform::SKIN_BUTTON, "button_mark1"},
};

// Where the dialog opens, from the main window's top-left corner (pixels).
constexpr QPoint kOffsetFromMainWindow(44, 130);

// Shown while a binding request is out, and also after an empty field sends the removal command.
constexpr const char* kSubmitting = "正在同步提交!";

void RefreshCallbackOwnNumbers() {
  // Does nothing when no callback page is registered.
  if (CMainCallback* page = g_pages.mainCallback) page->RefreshOwnNumbers();
}

const char* ResultText(BindPhoneResult result) {
  switch (result) {
    case BindPhoneResult::Bound:
      // Bound closes the dialog, so this empty text is never shown.
      return "";
    case BindPhoneResult::AlreadyBound:
      return "电话号码已被绑定!";
    // Refused covers any answer other than the two the worker recognises, and gets a different
    // message from Failed.
    case BindPhoneResult::Refused:
      return "与服务器通信失败!";
    case BindPhoneResult::Failed:
      return "与服务器通信异常!";
  }
  return "";
}

}  // namespace

bool IsMobileNumber(const std::string& text) {
  // Example: "13800138000" is true; "23800138000", "1380013800" and "1380013800a" are false. The
  // check runs over bytes, so any multibyte text fails.
  return text.size() == 11 && text.front() == '1' &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

CBind::CBind() : CDialog(resources::kDialog168) {}

CBind::~CBind() {
  // Clears the registry slot only while it still points here, so a newer dialog that replaced this
  // one keeps its slot.
  if (g_pages.bind == this) g_pages.bind = nullptr;
}

platform::MessageMap CBind::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_BIND_OK, Notify::Clicked), &CBind::OnBnClickedOk),
  };
  return map;
}

bool CBind::OnInitDialog() {
  m_editPhone = Item<QLineEdit>(IDC_BIND_PHONE);
  platform::SkinDialogItems(*this, "dialog_meetmdadd", kSkinItems);
  platform::PlaceTitleMark(*this, IDC_BIND_MARK, 106, 5);
  // Placed only when MainWindow() returns a window; otherwise the dialog keeps its default
  // position.
  if (QWidget* main = MainWindow()) move(main->frameGeometry().topLeft() + kOffsetFromMainWindow);
  // The service's word for no number is no number to show.
  if (g_session.boundPhone == kNullText) g_session.boundPhone.clear();
  // Prefills the current binding, so clicking OK without a change just closes the dialog.
  if (m_editPhone) m_editPhone->setText(QString::fromStdString(g_session.boundPhone));
  platform::SetLimitText(m_editPhone, kBindPhoneLimit, Cp936Length);
  // Marks the dialog open for BindPhoneThread's reply; OnClose clears the flag.
  m_open = true;
  return true;
}

bool CBind::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }

void CBind::OnBnClickedOk() {
  // One binding at a time: a second one would race the first at the
  // service, and the number of the session's pending binding is the one the
  // service's own confirmation stores.
  if (m_submitting) return;
  // A missing field reads as empty, which takes the removal path below.
  const std::string phone = m_editPhone ? m_editPhone->text().toStdString() : std::string();
  // Recorded before any check, so even an invalid or unchanged number becomes the pending one.
  g_session.pendingBindPhone = phone;
  if (phone.empty()) {
    // Removing the binding: at once here, confirmed by the service's reply.
    g_session.boundPhone.clear();
    SendServiceCommand(SetBindPhoneCommand());
    SetItemText(IDC_BIND_MESSAGE, QString::fromUtf8(kSubmitting));
  }
  // The empty field also lands here, since it now equals the cleared boundPhone, and closes on
  // this same click. An unchanged number closes without sending a request.
  if (phone == g_session.boundPhone) {
    PostMessage(platform::WM_CLOSE);
    return;
  }
  // A rejected number leaves m_submitting false, so the user can correct it and try again.
  if (!IsMobileNumber(phone)) {
    platform::PlaySound(IDR_WAVE_ERROR);
    SetItemText(IDC_BIND_MESSAGE, QStringLiteral("手机号码错误!"));
    return;
  }
  m_submitting = true;
  // The flag is set before the worker starts, so a click made before the answer arrives returns at
  // the top.
  BindPhoneThread(*this, phone);
  SetItemText(IDC_BIND_MESSAGE, QString::fromUtf8(kSubmitting));
}

void CBind::OnBindPhoneAnswer(BindPhoneResult result) {
  // Cleared first, so every result, a failure included, allows another try.
  m_submitting = false;
  if (result == BindPhoneResult::Bound) {
    PostMessage(platform::WM_CLOSE);
    return;
  }
  // The dialog stays open and shows the reason; only Bound changes boundPhone.
  SetItemText(IDC_BIND_MESSAGE, QString::fromUtf8(ResultText(result)));
}

void CBind::OnClose() {
  // Called again by a late close request, the dialog is closed already.
  if (!m_open) return;
  // Cleared before the refresh and the close, so a second close request arriving during them
  // returns early.
  m_open = false;
  RefreshCallbackOwnNumbers();
  DefaultClose();
}

void BindPhoneThread(CBind& asker, std::string phone) {
  // The form is built here, on the caller's thread, from the login held at the time of the click.
  HttpForm form = BindPhoneForm(g_session.loginName, g_session.loginPassword, phone);
  platform::Workers::Instance().Start(
      [asker = QPointer<QObject>(&asker), phone = std::move(phone), form = std::move(form),
       url = WebPages::BindPhoneForm()](const std::atomic<bool>& abort) {
        std::string answer;
        const bool answered = HttpPost(url, form, &answer, &abort);
        // An aborted request posts nothing, so neither boundPhone nor the dialog changes.
        if (abort) return;
        const BindPhoneResult result = !answered                     ? BindPhoneResult::Failed
                                       : IsOkAnswer(answer)           ? BindPhoneResult::Bound
                                       : IsAlreadyBoundAnswer(answer) ? BindPhoneResult::AlreadyBound
                                                                      : BindPhoneResult::Refused;
        platform::PostToGui(nullptr, [asker, phone, result] {
          // qobject_cast yields null both when the dialog has been destroyed and when the pointer
          // holds no CBind.
          auto* dialog = qobject_cast<CBind*>(asker.data());
          const bool open = dialog && dialog->IsOpen();
          if (result == BindPhoneResult::Bound) {
            // The number this request sent, not whatever was typed since.
            g_session.boundPhone = phone;
            // An open dialog refreshes the page as it closes.
            if (!open) RefreshCallbackOwnNumbers();
          }
          // A dialog that has closed gets no result here, so its failures go unreported.
          if (open) dialog->OnBindPhoneAnswer(result);
        });
      });
}
