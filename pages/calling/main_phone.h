// The softphone page: number box, key pad, call buttons, status lines and audio
// controls. The call callbacks drive its lines while a call runs.
#pragma once

#include "platform/dialog.h"

class QComboBox;

class CMainPhone : public platform::CDialog {
  Q_OBJECT

 public:
  CMainPhone();
  ~CMainPhone() override;

  // Refills the number box from the call records, keeping what is typed.
  void RefreshRecentNumbers();
  // The four lines shown while no call runs.
  void ShowDialRules();

  void OnBnClickedCall();
  void OnBnClickedAnswer();
  void OnBnClickedHangup();
  void OnBnClickedBackspace();
  void OnBnClickedKey(char key);
  void OnCbnEditchangeNumber();
  void OnBnClickedRecord();
  void OnStnClickedThreeWay();
  void OnStnClickedOnlineService();

  QComboBox* NumberBox() const;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  void OnTimer(int id) override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  void SkinControls();
  void LoadAudioSettings();
  void ClearLines();
  void Refuse(const std::string& text, bool errorSound);
  void ShowTalkingTime();
};
