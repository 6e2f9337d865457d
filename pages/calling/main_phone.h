// The softphone page: number box, key pad, call buttons, status lines and audio
// controls. The call callbacks drive its lines while a call runs.
#pragma once

#include <memory>

#include "platform/toolkit/dialog.h"

class QComboBox;
class CDuofang;
class CKefu;
namespace platform {
class Handset;
}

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

  // Audio controls: sliders over the mixer, mute boxes, level meters.
  void LoadAudioSettings();
  void OnHScroll(int sliderId);
  void OnBnClickedMuteMic();
  void OnBnClickedMuteSpeaker();
  void UpdateLevelMeters();

  // A key of the USB handset: `kind` 11 is a key press, `key` its code.
  void OnHandsetMessage(int kind, int key);

  QComboBox* NumberBox() const;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  void OnTimer(int id) override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  void SkinControls();
  void ClearLines();
  void Refuse(const std::string& text, bool errorSound);
  void ShowTalkingTime();
  void InitLevelMeters();
  void InitSoundCard();
  void OpenHandset();

  std::unique_ptr<CDuofang> m_duofang;
  std::unique_ptr<CKefu> m_kefu;
  std::unique_ptr<platform::Handset> m_handset;
};
