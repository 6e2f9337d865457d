// The add-member pop-up: the number of a new conference member, checked and
// sent to the service, which calls the member in. It closes when the service
// reports that it calls the member this pop-up asked for.
#pragma once

#include <string>

#include "platform/toolkit/dialog.h"

class QComboBox;
class QLabel;

inline constexpr int IDC_MEETMD_NUMBER = 1000;
inline constexpr int IDC_MEETMD_CALL = 1002;
inline constexpr int IDC_MEETMD_MESSAGE = 1015;
inline constexpr int IDC_MEETMD_MARK = 1016;
inline constexpr int IDC_MEETMD_ADDRESS_BOOK = 1017;
// TIMER_MEETMDADD_GATE (1) is the pop-up's shared dial gate.

class CMeetmdAdd : public platform::CDialog {
  Q_OBJECT

 public:
  CMeetmdAdd();
  ~CMeetmdAdd() override;

  // Fills the number box from the call records; what is typed goes.
  void RefreshRecentNumbers();
  void OnBnClickedCallMember();
  void OnCbnSelchangeNumber();
  void OnStnClickedAddressBook();

  // The number this pop-up asked the service to call, as sent; empty before.
  const std::string& SentNumber() const { return m_sentNumber; }
  // The service calls that member while every row of the list is taken.
  void ShowMembersFull();

  // Bound at initialisation; the address book writes a number into the box
  // and the service's replies write the message line.
  QComboBox* m_comboNumber = nullptr;
  QLabel* m_staticMessage = nullptr;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  void OnTimer(int id) override;
  void OnClose() override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  void Refuse(const std::string& text);
  void PlaceOverMainWindow();

  std::string m_sentNumber;
};
