/*
 * Lists the signed-in user's contacts from the in-memory database one page at a time, and hands a
 * chosen contact's number to the softphone, callback, conference or SMS page. Each listing fills
 * g_addressRows so that list row i maps to element i, and sets g_addressCount, which NextPage
 * reads. g_addressPageStart holds the offset, and searching_ says whether the listing is
 * restricted to g_addressSearchText. List does the reading for ShowPage and ShowSearchPage, and
 * ListCurrent picks between them by searching_. Add and delete end by listing the whole book, and
 * the hand-offs go through the kHandOffs table, keyed by mode name.
 */
#include "pages/account/main_address.h"

#include <QComboBox>
#include <QTreeWidget>
#include <optional>
#include <string_view>

#include "pages/main_window_ids.h"
#include "pages/page_host.h"
#include "pages/page_registry.h"
#include "pages/account/address_dialogs.h"
#include "pages/account/address_requests.h"
#include "pages/account/main_fax.h"
#include "pages/calling/main_callback.h"
#include "pages/calling/main_meetm.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/meetmd_add.h"
#include "platform/toolkit/key_filter.h"
#include "pages/page_paging.h"
#include "platform/toolkit/skin_items.h"
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/skin.h"
#include "resources/dialogs/dialogs.h"
#include "session/address_book.h"
#include "session/database.h"
#include "session/session_state.h"

using platform::Command;
using platform::Notify;
using platform::On;

// Twenty slots for a page of kAddressPageSize rows; slots past the current page keep whatever an
// earlier listing put there.
std::array<AddressRow, 20> g_addressRows;
int g_addressPageStart = 0;
int g_addressCount = 0;
std::string g_addressSearchText;

namespace {

constexpr platform::SkinItem kSkinItems[] = {
    {IDC_ADDRESS_LIST, platform::SKIN_LISTCTRL, nullptr},
    {IDC_ADDRESS_PREV, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_ADDRESS_NEXT, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_ADDRESS_FIND, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_ADDRESS_ADD, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_ADDRESS_DELETE, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_ADDRESS_SOFT_CALL, platform::SKIN_STATIC, "linkstatic4"},
    {IDC_ADDRESS_CALLBACK_CALL, platform::SKIN_STATIC, "linkstatic4"},
    {IDC_ADDRESS_MEETING_CALL, platform::SKIN_STATIC, "linkstatic4"},
};

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

void HandToSoftphone(const std::string& phone) {
  // The phone page is shown before g_pages.mainPhone is read, and the number goes into its box
  // before the page's call action runs.
  ShowMainPhone();
  CMainPhone* page = g_pages.mainPhone;
  if (page && page->NumberBox()) page->NumberBox()->setEditText(Text(phone));
  SelectLeftBarButton(IDC_MAIN_LEFT_PHONE);
  // The page's own call action, with its rules and gates.
  if (page) page->OnBnClickedCall();
}

void HandToCallback(const std::string& phone) {
  ShowMainCallback();
  // Only fills in the callback page's other number; no call starts here.
  if (CMainCallback* page = g_pages.mainCallback) page->SetOtherNumber(Text(phone));
  SelectLeftBarButton(IDC_MAIN_LEFT_CALLBACK);
}

// The number box of the add-member pop-up that is open, if one is.
QComboBox* MemberPopupNumberBox() {
  CMeetmdAdd* popup = g_pages.meetmdAdd;
  return popup ? popup->m_comboNumber : nullptr;
}

void HandToConference(const std::string& phone) {
  ShowMainMeetm();
  // The conference page replaces any open pop-up with a fresh one.
  if (CMainMeetm* page = g_pages.mainMeetm) page->OnStnClickedCallMember();
  // Runs after OnStnClickedCallMember, so the number lands in the pop-up that call left open; with
  // no pop-up open, the number is dropped.
  if (QComboBox* box = MemberPopupNumberBox()) box->setEditText(Text(phone));
  SelectLeftBarButton(IDC_MAIN_LEFT_MEETME);
}

void HandToSms(const std::string& phone) {
  // A null g_pages.mainFax skips the number but still switches to the page.
  if (CMainFax* page = g_pages.mainFax) page->SetRecipient(Text(phone));
  SelectLeftBarButton(IDC_MAIN_LEFT_FAX);
  ShowMainFax();
}

struct HandOff {
  std::string_view mode;
  void (*run)(const std::string& phone);
};

// By the address-book mode: the window that asked for a number.
constexpr HandOff kHandOffs[] = {
    {"soft", HandToSoftphone},
    {"callback", HandToCallback},
    {"meetme", HandToConference},
    {"sms", HandToSms},
};

// A linear search; an unknown mode gives null.
const HandOff* HandOffOf(std::string_view mode) {
  for (const HandOff& handOff : kHandOffs) {
    if (handOff.mode == mode) return &handOff;
  }
  return nullptr;
}

// Trims whitespace at both ends by way of QString, so "  Li " becomes "Li" and an all-space text
// becomes empty.
std::string Trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

CMainAddress::CMainAddress() : CDialog(resources::kDialog157) {}

CMainAddress::~CMainAddress() = default;

platform::MessageMap CMainAddress::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_ADDRESS_PREV, Notify::Clicked), &CMainAddress::OnStnClickedPrevPage),
      On(Command(IDC_ADDRESS_NEXT, Notify::Clicked), &CMainAddress::OnStnClickedNextPage),
      On(Command(IDC_ADDRESS_ADD, Notify::Clicked), &CMainAddress::OnStnClickedAdd),
      On(Command(IDC_ADDRESS_FIND, Notify::Clicked), &CMainAddress::OnStnClickedFind),
      On(Command(IDC_ADDRESS_DELETE, Notify::Clicked), &CMainAddress::OnStnClickedDelete),
      On(Command(IDC_ADDRESS_SOFT_CALL, Notify::Clicked), &CMainAddress::OnStnClickedSoftCall),
      On(Command(IDC_ADDRESS_CALLBACK_CALL, Notify::Clicked),
         &CMainAddress::OnStnClickedCallbackCall),
      On(Command(IDC_ADDRESS_MEETING_CALL, Notify::Clicked),
         &CMainAddress::OnStnClickedMeetingCall),
      On(Command(IDC_ADDRESS_LIST, Notify::DoubleClick), &CMainAddress::OnNMDblclkList),
  };
  return map;
}

bool CMainAddress::OnInitDialog() {
  m_listContacts = Item<QTreeWidget>(IDC_ADDRESS_LIST);
  platform::SkinDialogItems(*this, "dialog_mainbankkong", kSkinItems);
  // Icon, name, phone.
  if (m_listContacts) platform::SetUpReportList(*m_listContacts, {{20, 80, 97}, 25, false});
  return true;
}

bool CMainAddress::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }

// Each showing starts over on the first page of the whole book; hiding changes nothing.
void CMainAddress::OnShowWindow(bool shown) {
  if (!shown) return;
  searching_ = false;
  g_addressPageStart = 0;
  ShowPage();
}

void CMainAddress::List(const std::string* name) {
  if (!m_listContacts) return;
  // A null name reads every contact of the login, and a name reads its matches, starting at
  // g_addressPageStart with at most kAddressPageSize rows.
  const ContactPage page =
      ReadContactPage(g_memDb, g_session.loginName,
                      name ? std::optional<std::string>(*name) : std::nullopt, g_addressPageStart,
                      kAddressPageSize);
  // Taken from the read's own count, so paging after a search counts matches rather than the book.
  g_addressCount = page.count;
  m_listContacts->clear();
  // Stops at whichever is shorter: the rows read or the twenty slots.
  for (std::size_t i = 0; i < page.rows.size() && i < g_addressRows.size(); ++i) {
    const ContactRow& contact = page.rows[i];
    const int row = platform::AppendReportRow(*m_listContacts);
    for (int column = 0; column < 3; ++column) {
      platform::dsSetItemStyle(m_listContacts, row, column, "column", 0);
    }
    platform::dsSetDrawItemValueEx(m_listContacts, row, 0, "level", "#adico", 1);
    platform::dsSetDrawItemValueEx(m_listContacts, row, 1, "textdefault1", contact.name.c_str(), 0);
    platform::dsSetDrawItemValueEx(m_listContacts, row, 2, "textdefault1", contact.phone.c_str(), 0);
    // Element i keeps the phone, the list row, the key used for deleting and the name.
    g_addressRows[i] = {contact.phone, row, contact.id, contact.name};
  }
}

void CMainAddress::ShowPage() { List(nullptr); }

void CMainAddress::ShowSearchPage() { List(&g_addressSearchText); }

void CMainAddress::ShowWholeBook() {
  // A search's page start counted its matches, not the book.
  if (searching_) g_addressPageStart = 0;
  searching_ = false;
  ShowPage();
}

void CMainAddress::ListCurrent() {
  if (searching_) {
    ShowSearchPage();
  } else {
    ShowPage();
  }
}

void CMainAddress::OnStnClickedPrevPage() {
  // ShowPage or ShowSearchPage runs only when PreviousPage returns true.
  if (PreviousPage(g_addressPageStart, kAddressPageSize)) ListCurrent();
}

void CMainAddress::OnStnClickedNextPage() {
  if (NextPage(g_addressPageStart, g_addressCount, kAddressPageSize)) ListCurrent();
}

void CMainAddress::OnStnClickedAdd() {
  // The dialog is owned by the main window when there is one, and otherwise by this page.
  QWidget* const owner = MainWindow();
  RunAddressAddDialog(owner ? owner : this);
  ShowWholeBook();
}

void CMainAddress::OnStnClickedFind() {
  // Cleared first, so a dialog that sets no text leaves it empty and the whole book is listed.
  g_addressSearchText.clear();
  QWidget* const owner = MainWindow();
  RunAddressFindDialog(owner ? owner : this);
  g_addressSearchText = Trimmed(g_addressSearchText);
  // A search lists its matches from the first one; paging then stays in them.
  searching_ = !g_addressSearchText.empty();
  g_addressPageStart = 0;
  ListCurrent();
}

void CMainAddress::OnStnClickedDelete() {
  const int row = m_listContacts ? platform::FirstSelectedRow(*m_listContacts) : -1;
  if (row < 0 || row >= static_cast<int>(g_addressRows.size())) {
    platform::MessageBox(QStringLiteral("请选择要删除的记录!"), platform::kDefaultCaption,
                         platform::MbType::Ok, this);
    return;
  }
  // A copy, taken before ShowWholeBook overwrites g_addressRows.
  const AddressRow contact = g_addressRows[static_cast<std::size_t>(row)];
  // The remote delete goes to a worker whose failure shows a message later; the local row is
  // deleted and the list redrawn at once, without waiting for the worker.
  DeleteAddressThread(this, {contact.name, contact.phone}, [] {
    platform::MessageBoxLater(QString::fromUtf8(kAddressDeleteFailedText));
  });
  DeleteContact(g_memDb, contact.id);
  ShowWholeBook();
}

void CMainAddress::HandOffSelected(const char* mode) {
  const int row = m_listContacts ? platform::FirstSelectedRow(*m_listContacts) : -1;
  if (row < 0 || row >= static_cast<int>(g_addressRows.size())) {
    platform::MessageBox(QStringLiteral("提示:请选择记录!"), platform::kDefaultCaption,
                         platform::MbType::Ok, this);
    return;
  }
  // The modes passed here are the first three entries of kHandOffs.
  HandOffOf(mode)->run(g_addressRows[static_cast<std::size_t>(row)].phone);
}

void CMainAddress::OnStnClickedSoftCall() { HandOffSelected("soft"); }
void CMainAddress::OnStnClickedCallbackCall() { HandOffSelected("callback"); }
void CMainAddress::OnStnClickedMeetingCall() { HandOffSelected("meetme"); }

void CMainAddress::OnNMDblclkList() {
  const int row = m_listContacts ? platform::FirstSelectedRow(*m_listContacts) : -1;
  // With no selection, a double-click does nothing, unlike the buttons, which show a message.
  if (row < 0 || row >= static_cast<int>(g_addressRows.size())) return;
  // Nothing is handed on while an outgoing softphone call exists.
  if (g_session.callId != -1) return;
  // The address-book mode picks the hand-off, and a mode not in the table hands nothing on.
  if (const HandOff* handOff = HandOffOf(g_session.addressBookMode)) {
    handOff->run(g_addressRows[static_cast<std::size_t>(row)].phone);
  }
}
