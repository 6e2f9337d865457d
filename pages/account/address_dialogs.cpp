/*
 * Implements the address book's add-contact and find dialogs and the two calls that run them. The
 * add dialog checks name and phone, then hands the contact to AddContact with a callback into
 * OnAddResult. m_sending blocks further clicks until that callback runs. m_sent and m_unanswered
 * carry the row of the last send, so a retry after no answer replaces that row. The find dialog
 * only copies its text into g_addressSearchText and closes. Both run calls first look at the slot
 * from Script(): when a ScriptedAddressDialogs fills it, they count the run and apply the script
 * instead of opening a window.
 */
#include "pages/account/address_dialogs.h"

#include <QLabel>
#include <QLineEdit>

#include "pages/account/address_requests.h"
#include "pages/account/main_address.h"
#include "platform/toolkit/key_filter.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/skin_items.h"
#include "platform/sound/sound.h"
#include "resources/dialogs/dialogs.h"
#include "resources/resource.h"
#include "session/address_book.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/text_conversion.h"

using platform::Command;
using platform::Notify;
using platform::On;

namespace {

// Skin names for each control of the add dialog, applied by SkinDialogItems in OnInitDialog.
constexpr platform::SkinItem kAddSkinItems[] = {
    {IDC_ADDRESS_DIALOG_NAME_LABEL, platform::SKIN_STATIC, "static"},
    {IDC_ADDRESS_DIALOG_PHONE_LABEL, platform::SKIN_STATIC, "static"},
    {IDC_ADDRESS_DIALOG_NAME, platform::SKIN_EDIT, "edit1"},
    {IDC_ADDRESS_DIALOG_PHONE, platform::SKIN_EDIT, "edit1"},
    {IDC_ADDRESS_DIALOG_OK, platform::SKIN_BUTTON, "button"},
    {IDC_ADDRESS_DIALOG_MESSAGE, platform::SKIN_STATIC, "staticlogin"},
    {IDC_ADDRESS_DIALOG_MARK, platform::SKIN_BUTTON, "button_mark1"},
};

// The same entries as kAddSkinItems, without the phone field and its label.
constexpr platform::SkinItem kFindSkinItems[] = {
    {IDC_ADDRESS_DIALOG_NAME_LABEL, platform::SKIN_STATIC, "static"},
    {IDC_ADDRESS_DIALOG_NAME, platform::SKIN_EDIT, "edit1"},
    {IDC_ADDRESS_DIALOG_OK, platform::SKIN_BUTTON, "button"},
    {IDC_ADDRESS_DIALOG_MESSAGE, platform::SKIN_STATIC, "staticlogin"},
    {IDC_ADDRESS_DIALOG_MARK, platform::SKIN_BUTTON, "button_mark1"},
};

// The dialogs open over the main window, `offset` pixels from its corner.
void PlaceOverOwner(platform::CDialog& dialog, const QPoint& offset) {
  // Without a parent the dialog stays where the toolkit puts it. window() reaches the top-level
  // frame even when the owner is a child widget.
  if (QWidget* owner = dialog.parentWidget()) {
    dialog.move(owner->window()->frameGeometry().topLeft() + offset);
  }
}

// One slot shared by both run calls. It is returned by reference so that ScriptedAddressDialogs
// can install itself in it; null means the real dialogs run.
ScriptedAddressDialogs*& Script() {
  static ScriptedAddressDialogs* current = nullptr;
  return current;
}

template <class Dialog>
void RunModally(QWidget* owner) {
  // The dialog lives on the stack, so it is destroyed as soon as exec returns after its close.
  Dialog dialog;
  dialog.Create(owner);
  dialog.exec();
}

}  // namespace

CAddressAdd::CAddressAdd() : CDialog(resources::kDialog163) {}

CAddressAdd::~CAddressAdd() = default;

platform::MessageMap CAddressAdd::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_ADDRESS_DIALOG_OK, Notify::Clicked), &CAddressAdd::OnBnClickedOk),
  };
  return map;
}

bool CAddressAdd::OnInitDialog() {
  m_editName = Item<QLineEdit>(IDC_ADDRESS_DIALOG_NAME);
  m_editPhone = Item<QLineEdit>(IDC_ADDRESS_DIALOG_PHONE);
  m_staticMessage = Item<QLabel>(IDC_ADDRESS_DIALOG_MESSAGE);
  platform::SkinDialogItems(*this, "dialog_addressadd", kAddSkinItems);
  platform::PlaceTitleMark(*this, IDC_ADDRESS_DIALOG_MARK, 106, 5);
  PlaceOverOwner(*this, QPoint(44, 180));
  // Both limits are measured with Cp936Length, not by QString's character count.
  platform::SetLimitText(m_editName, kAddressNameLimit, Cp936Length);
  platform::SetLimitText(m_editPhone, kAddressPhoneLimit, Cp936Length);
  return true;
}

bool CAddressAdd::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }

// Shows the reason in the message line and plays the error sound; the dialog stays open so the
// user can correct the entry.
void CAddressAdd::Refuse(const char* text) {
  SetItemText(IDC_ADDRESS_DIALOG_MESSAGE, QString::fromUtf8(text));
  platform::PlaySound(IDR_WAVE_ERROR);
}

void CAddressAdd::OnBnClickedOk() {
  // The contact sent is still on its way: sending it again would leave it
  // twice with the service.
  if (m_sending) return;
  // The texts are taken as typed, without trimming, so a field holding only spaces passes the
  // empty checks below.
  const std::string name = m_editName->text().toStdString();
  const std::string phone = m_editPhone->text().toStdString();
  const Contact contact{name, phone};
  // Sent again after no answer: the kept row makes way for the new one, so
  // the book does not hold the contact twice.
  const bool resend = m_unanswered && m_unanswered->contact == contact;
  // The user's own rows, whatever the page lists now: after a search the
  // listing counts only the matches.
  if (CountContacts(g_memDb, g_session.loginName) - (resend ? 1 : 0) >= kAddressBookLimit) {
    // The count is checked before the fields, so a full book is reported even for an empty form.
    // Example: with 80 rows, one of them the unanswered row of this same contact, the count reads
    // 79 and passes.
    Refuse("最多支持80人,超过限制!");
    return;
  }
  if (name.empty()) {
    Refuse("请输入称呼名称!");
    return;
  }
  if (phone.empty()) {
    Refuse("请输入电话号码!");
    return;
  }
  // Refuses a number that begins with neither 1 nor 0 and is longer than five characters.
  // "88886666" is refused; "13800000000" and "01088886666" pass, and so does a short one such as
  // "110".
  if (phone.front() != '1' && phone.front() != '0' && phone.size() > 5) {
    Refuse("固定电话必须+区号!");
    return;
  }
  // The old row is deleted only after every check has passed, so a refused retry keeps it.
  // m_unanswered is cleared either way, because the send below is a new attempt.
  if (resend) DeleteContact(g_memDb, m_unanswered->rowId);
  m_unanswered.reset();
  const std::optional<std::string> rowId =
      AddContact(this, contact, [this](AddAddressResult result) { OnAddResult(result); });
  // A failed local insert sends nothing and leaves m_sending false, so no callback will come and
  // the user may click again.
  if (!rowId) return;
  m_sending = true;
  // Keeps the contact with its row id, so OnAddResult can move it to m_unanswered if no answer
  // comes.
  m_sent = SentContact{contact, *rowId};
}

void CAddressAdd::OnAddResult(AddAddressResult result) {
  // Reached through AddContact's callback only while this dialog exists; once it is gone,
  // ReportLateResult gets the result instead.
  m_sending = false;
  if (result == AddAddressResult::Confirmed) {
    PostMessage(platform::WM_CLOSE);
    return;
  }
  // Only Failed keeps the row for a retry. A refused row was already deleted by the worker, so
  // there is nothing left to replace.
  if (result == AddAddressResult::Failed) m_unanswered = m_sent;
  m_sent.reset();
  // Confirmed has returned above, so the text shown here is never the empty one.
  SetItemText(IDC_ADDRESS_DIALOG_MESSAGE, QString::fromStdString(AddAddressResultText(result)));
}

CAddressFind::CAddressFind() : CDialog(resources::kDialog164) {}

CAddressFind::~CAddressFind() = default;

platform::MessageMap CAddressFind::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_ADDRESS_DIALOG_OK, Notify::Clicked), &CAddressFind::OnBnClickedFind),
  };
  return map;
}

bool CAddressFind::OnInitDialog() {
  m_editName = Item<QLineEdit>(IDC_ADDRESS_DIALOG_NAME);
  m_staticMessage = Item<QLabel>(IDC_ADDRESS_DIALOG_MESSAGE);
  // The find dialog wears the conference pop-up's skin item.
  platform::SkinDialogItems(*this, "dialog_meetmdadd", kFindSkinItems);
  platform::PlaceTitleMark(*this, IDC_ADDRESS_DIALOG_MARK, 106, 4);
  PlaceOverOwner(*this, QPoint(44, 150));
  return true;
}

bool CAddressFind::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }

void CAddressFind::OnBnClickedFind() {
  // Stored as typed, empty text included. Closing the dialog without this button leaves
  // g_addressSearchText untouched.
  g_addressSearchText = m_editName->text().toStdString();
  PostMessage(platform::WM_CLOSE);
}

ScriptedAddressDialogs::ScriptedAddressDialogs() : installed_(Script(), this) {}

void RunAddressAddDialog(QWidget* owner) {
  if (ScriptedAddressDialogs* script = Script()) {
    // The run is counted even when no add script is set; the script runs synchronously in place of
    // the modal loop.
    ++script->addRuns;
    if (script->add) script->add();
    return;
  }
  RunModally<CAddressAdd>(owner);
}

void RunAddressFindDialog(QWidget* owner) {
  if (ScriptedAddressDialogs* script = Script()) {
    ++script->findRuns;
    // An unset findText leaves the search text as it was, just as closing the real dialog without
    // its button does.
    if (script->findText) g_addressSearchText = *script->findText;
    return;
  }
  RunModally<CAddressFind>(owner);
}
