// The three-way pad: while an outgoing softphone call talks, the subscriber
// calls a third party into it. The call callbacks drive its status line and
// its duration timer; closing the pad hangs its call up.
#pragma once

#include "platform/toolkit/dialog.h"

class QComboBox;

class CDuofang : public platform::CDialog {
  Q_OBJECT

 public:
  CDuofang();
  ~CDuofang() override;

  // Refills the number box from the call records; the typed text goes.
  void RefreshRecentNumbers();

  void OnBnClickedCall();
  void OnBnClickedHangup();
  void OnBnClickedKey(char key);
  void OnBnClickedBackspace();
  void OnCbnEditchangeNumber();

  QComboBox* NumberBox() const;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  void OnTimer(int id) override;
  void OnClose() override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  void Refuse(const std::string& text, bool errorSound);
};
