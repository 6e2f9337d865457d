// The address book page: the subscriber's contacts, 14 a page and newest
// first, with paging, find, add and delete, and the hand-off of a contact's
// number to the page that opened the book (by the address-book mode).
#pragma once

#include <array>
#include <string>

#include "platform/toolkit/dialog.h"

class QTreeWidget;

inline constexpr int IDC_ADDRESS_LIST = 1031;
inline constexpr int IDC_ADDRESS_PREV = 1013;
inline constexpr int IDC_ADDRESS_NEXT = 1014;
inline constexpr int IDC_ADDRESS_FIND = 1032;
inline constexpr int IDC_ADDRESS_ADD = 1030;
inline constexpr int IDC_ADDRESS_DELETE = 1029;
inline constexpr int IDC_ADDRESS_SOFT_CALL = 1019;
inline constexpr int IDC_ADDRESS_CALLBACK_CALL = 1020;
inline constexpr int IDC_ADDRESS_MEETING_CALL = 1021;

inline constexpr int kAddressPageSize = 14;

// One listed contact; list row i belongs to element i.
struct AddressRow {
  std::string phone;
  int index = 0;
  std::string id;  // the row's key, for deleting
  std::string name;
};

extern std::array<AddressRow, 20> g_addressRows;
// How many rows the current page skips.
extern int g_addressPageStart;
// The count of the last listing: the user's contacts, or the matches of a
// search; paging reads it.
extern int g_addressCount;
// What the find dialog took, trimmed by the find action.
extern std::string g_addressSearchText;

class CMainAddress : public platform::CDialog {
  Q_OBJECT

 public:
  CMainAddress();
  ~CMainAddress() override;

  // Lists the current page of all the user's contacts, or of the contacts
  // whose name is exactly the search text.
  void ShowPage();
  void ShowSearchPage();

  void OnStnClickedPrevPage();
  void OnStnClickedNextPage();
  void OnStnClickedAdd();
  void OnStnClickedFind();
  void OnStnClickedDelete();
  void OnStnClickedSoftCall();
  void OnStnClickedCallbackCall();
  void OnStnClickedMeetingCall();
  void OnNMDblclkList();

  // True while the list shows a search's matches: paging stays inside them.
  bool IsSearching() const { return searching_; }
  // Lists again what the page shows, after the table changed beneath it.
  void ListAgain() { ListCurrent(); }

  QTreeWidget* m_listContacts = nullptr;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  bool PreTranslateMessage(QKeyEvent& event) override;
  void OnShowWindow(bool shown) override;

 private:
  void List(const std::string* name);
  void ListCurrent();
  // After an add or a delete: the whole book, so nothing looks gone that a
  // search only hid.
  void ShowWholeBook();
  void HandOffSelected(const char* mode);

  bool searching_ = false;
};
