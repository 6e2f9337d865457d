/*
 * Runs the add-member pop-up. On opening it binds and skins its controls, fills the number box and
 * moves to a fixed offset over the main window. A click on call passes the number through the dial
 * checks, the balance gate, the member table and the shared interval gate, in that order. Only
 * after all of them does it store the number as sent, arm the gate and send the start command. The
 * registry's pointer to the pop-up is cleared on close and on destruction, each time only while it
 * still points at this pop-up.
 */
#include "pages/calling/meetmd_add.h"

#include <QComboBox>
#include <QLabel>

#include "pages/page_host.h"
#include "pages/page_registry.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/meeting_members.h"
#include "platform/toolkit/key_filter.h"
#include "platform/toolkit/skin_items.h"
#include "platform/sound/sound.h"
#include "resources/dialogs/dialogs.h"
#include "resources/resource.h"
#include "session/command_channel.h"
#include "session/session_state.h"

using platform::Command;
using platform::Notify;
using platform::On;

namespace {

// Each entry pairs a control id with its skin kind and the style name it is drawn with.
constexpr platform::SkinItem kSkinItems[] = {
    {1006, platform::SKIN_STATIC, "static"},
    {IDC_MEETMD_NUMBER, platform::SKIN_COMBOBOX, "combobox"},
    {IDC_MEETMD_MESSAGE, platform::SKIN_STATIC, "staticlogin"},
    {IDC_MEETMD_CALL, platform::SKIN_BUTTON, "button_callback"},
    {IDC_MEETMD_MARK, platform::SKIN_BUTTON, "button_mark1"},
    {IDC_MEETMD_ADDRESS_BOOK, platform::SKIN_STATIC, "linkstatic2"},
};

// Where the pop-up opens, from the main window's top-left corner (pixels).
constexpr QPoint kOffsetFromMainWindow(44, 130);

// Converts by explicit length, so the view need not end in a null character.
QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CMeetmdAdd::CMeetmdAdd() : CDialog(resources::kDialog160) {}

CMeetmdAdd::~CMeetmdAdd() {
  // Only clears the registry while it names this pop-up, so a newer pop-up stays registered.
  if (g_pages.meetmdAdd == this) g_pages.meetmdAdd = nullptr;
}

platform::MessageMap CMeetmdAdd::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_MEETMD_CALL, Notify::Clicked), &CMeetmdAdd::OnBnClickedCallMember),
      On(Command(IDC_MEETMD_NUMBER, Notify::SelChange), &CMeetmdAdd::OnCbnSelchangeNumber),
      On(Command(IDC_MEETMD_ADDRESS_BOOK, Notify::Clicked), &CMeetmdAdd::OnStnClickedAddressBook),
  };
  return map;
}

bool CMeetmdAdd::OnInitDialog() {
  // Both pointers are bound before RefreshRecentNumbers, which does nothing while the box pointer
  // is still null.
  m_comboNumber = Item<QComboBox>(IDC_MEETMD_NUMBER);
  m_staticMessage = Item<QLabel>(IDC_MEETMD_MESSAGE);
  platform::SkinDialogItems(*this, "dialog_meetmdadd", kSkinItems);
  platform::PlaceTitleMark(*this, IDC_MEETMD_MARK, 106, 5);
  RefreshRecentNumbers();
  // Each opening clears the shared meetme call flag.
  g_meetmeCallGuard = false;
  PlaceOverMainWindow();
  return true;
}

void CMeetmdAdd::PlaceOverMainWindow() {
  // The pop-up stays where it is when there is no main window.
  if (QWidget* main = MainWindow()) move(main->frameGeometry().topLeft() + kOffsetFromMainWindow);
}

bool CMeetmdAdd::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }

void CMeetmdAdd::RefreshRecentNumbers() {
  if (m_comboNumber) FillRecentNumbers(*m_comboNumber, RecentBox::AddMember);
}

void CMeetmdAdd::Refuse(const std::string& text) {
  SetItemText(IDC_MEETMD_MESSAGE, Utf8(text));
  platform::PlaySound(IDR_WAVE_ERROR);
}

void CMeetmdAdd::OnBnClickedCallMember() {
  // The typed text is checked as an add-member number, and only the checked form is used
  // afterwards.
  const DialNumber checked =
      ValidateDialNumber(DialVariant::AddMember, m_comboNumber->currentText().toStdString());
  if (!checked.accepted()) {
    Refuse(checked.refusal->text);
    return;
  }
  const std::string& number = checked.number;
  // The message line is emptied only once the number is accepted; a later refusal writes over it
  // again.
  SetItemText(IDC_MEETMD_MESSAGE, QString());
  if (const auto refusal = CheckBalanceGate(DialVariant::AddMember, number, g_session.balance)) {
    Refuse(refusal->text);
    return;
  }
  // Searches rows 0 to 11 only (the default row count). A repeated number gets a message but no
  // error sound.
  if (MemberRowOf(number) >= 0) {
    SetItemText(IDC_MEETMD_MESSAGE, QStringLiteral("已经呼叫过成员电话号码!"));
    return;
  }
  // A thirteenth member would have no row: it could be neither shown nor
  // commanded, and its call would leave no record.
  if (FirstIdleMemberRow() < 0) {
    Refuse(std::string(kMembersFullText));
    return;
  }
  if (CallIntervalGate(DialWindow::AddMember)) return;  // silent

  SetItemText(IDC_MEETMD_MESSAGE, QStringLiteral("正在呼叫会议成员.."));
  // The number is stored before the command goes out, so the "calling" report that answers it can
  // match SentNumber and close this pop-up.
  m_sentNumber = number;
  ArmCallIntervalGate(DialWindow::AddMember, *this);
  platform::PlaySound(IDR_WAVE_DIAL);
  SendServiceCommand(StartMeetmeCommand(number));
}

void CMeetmdAdd::ShowMembersFull() { Refuse(std::string(kMembersFullText)); }

void CMeetmdAdd::OnCbnSelchangeNumber() {
  // Reads the text of the selected item, not the edit text, which may not show the new choice yet.
  const QString chosen = m_comboNumber->itemText(m_comboNumber->currentIndex());
  if (chosen.toStdString() == kPickFromAddressBookEntry) OnStnClickedAddressBook();
}

void CMeetmdAdd::OnStnClickedAddressBook() {
  PickFromAddressBook("meetme");
  // The pop-up closes itself once the address book has been asked for a number.
  PostMessage(platform::WM_CLOSE);
}

void CMeetmdAdd::OnTimer(int id) {
  if (id == TIMER_MEETME_CALL_GUARD) ClearCallIntervalGate(DialWindow::AddMember, *this);
}

void CMeetmdAdd::OnClose() {
  // Cleared before the default close, so no report reaches the pop-up while it goes.
  if (g_pages.meetmdAdd == this) g_pages.meetmdAdd = nullptr;
  DefaultClose();
}
