// The callback page: the service rings the subscriber's own phone and the
// other party and bridges them. The page sends the request, lets the user
// hang up, and shows each leg's state and duration as the service reports it.
#pragma once

#include <memory>
#include <string>

#include "pages/address_book_pick.h"
#include "platform/toolkit/dialog.h"

class QComboBox;
class QLabel;
class CBind;
struct CallbackLeg;

inline constexpr int IDC_CALLBACK_OWN_NUMBER = 1000;
inline constexpr int IDC_CALLBACK_OTHER_NUMBER = 1001;
inline constexpr int IDC_CALLBACK_START = 1002;
inline constexpr int IDC_CALLBACK_HANGUP = 1003;
inline constexpr int IDC_CALLBACK_OWN_STATUS = 1008;
inline constexpr int IDC_CALLBACK_OWN_DURATION = 1009;
inline constexpr int IDC_CALLBACK_OTHER_STATUS = 1010;
inline constexpr int IDC_CALLBACK_OTHER_DURATION = 1011;
inline constexpr int IDC_CALLBACK_MOBILE_HELP = 1012;
inline constexpr int IDC_CALLBACK_BIND_PHONE = 1013;
inline constexpr int IDC_CALLBACK_CLEAR_RECORDS = 1014;
inline constexpr int IDC_CALLBACK_MESSAGE = 1015;
inline constexpr int IDC_CALLBACK_ADDRESS_BOOK = 1017;

inline constexpr int TIMER_CALLBACK_OWN_TALKING = 2;
inline constexpr int TIMER_CALLBACK_OTHER_TALKING = 3;
inline constexpr int TIMER_CALLBACK_RESET = 4;
inline constexpr int TIMER_CALLBACK_CLEAR_PICK = 8;
// TIMER_CALLBACK_DIAL_GUARD (9) is one of the shared dial gates.

inline constexpr int kCallbackTalkingMs = 984;
inline constexpr int kCallbackResetMs = 8000;

class CMainCallback : public platform::CDialog {
  Q_OBJECT

 public:
  CMainCallback();
  ~CMainCallback() override;

  // The own-number box's list: the bound mobile number, when there is one.
  void RefreshOwnNumbers();
  // Refills the other-number box from the call records, keeping what is typed.
  void RefreshRecentNumbers();
  // The number the address book hands over; it stays in the other-number box.
  void SetOtherNumber(const QString& number);

  // A "callbackstats" report: a leg's number, its state word and the
  // service's call id.
  void OnLegReport(const std::string& phone, const std::string& state, const std::string& callId);

  void OnBnClickedStart();
  void OnBnClickedHangup();
  void OnCbnSelchangeOtherNumber();
  void OnStnClickedBindPhone();
  void OnStnClickedClearRecords();
  void OnStnClickedMobileHelp();
  void OnStnClickedAddressBook();

  // Bound at initialisation; the address book writes the other number here.
  QComboBox* m_comboOwnNumber = nullptr;
  QComboBox* m_comboOtherNumber = nullptr;
  QLabel* m_staticMessage = nullptr;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  void OnTimer(int id) override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  void DoDataExchange();
  void SkinControls();
  void Refuse(const std::string& text, bool errorSound);
  void ShowHangup(bool shown);
  void ClearLines();
  void ApplyLegState(const CallbackLeg& leg, const std::string& state, const std::string& callId);
  void EndLeg(const CallbackLeg& leg);
  void ShowDuration(const CallbackLeg& leg);
  void SendHangup();

  // A hang-up pressed before the service named the call: sent with the id
  // of the own leg's first report.
  bool m_hangupPending = false;
  // The binding dialog, open or closed, until the next opening replaces it.
  std::unique_ptr<CBind> m_bind;
  AddressBookPick m_addressPick{*this, TIMER_CALLBACK_CLEAR_PICK, "callback"};
};
