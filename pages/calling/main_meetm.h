// The conference page: the members of the conference the service hosts, in
// a list of thirteen rows, with the commands on one member or on everybody
// and the pop-up that calls a member in.
#pragma once

#include <memory>
#include <string_view>

#include "platform/toolkit/dialog.h"

class CMeetmdAdd;
class QTreeWidget;
struct MemberCommand;

inline constexpr int IDC_MEETM_MEMBERS = 1031;
inline constexpr int IDC_MEETM_WEB_CONFERENCE = 1012;
inline constexpr int IDC_MEETM_CALL_MEMBER = 1013;
inline constexpr int IDC_MEETM_HANGUP_MEMBER = 1014;
inline constexpr int IDC_MEETM_MUTE_MEMBER = 1015;
inline constexpr int IDC_MEETM_WAIT_MEMBER = 1016;
inline constexpr int IDC_MEETM_SPEAK_MEMBER = 1017;
inline constexpr int IDC_MEETM_MUTE_ALL = 1018;
inline constexpr int IDC_MEETM_RESUME_MEMBER = 1019;
inline constexpr int IDC_MEETM_SPEAK_ALL = 1020;
inline constexpr int IDC_MEETM_WAIT_ALL = 1021;
inline constexpr int IDC_MEETM_RESUME_ALL = 1022;

inline constexpr int kMemberRowHeight = 25;  // pixels

class CMainMeetm : public platform::CDialog {
  Q_OBJECT

 public:
  CMainMeetm();
  ~CMainMeetm() override;

  // Opens the add-member pop-up, replacing one that is open; the address
  // book calls it too and then writes the contact's number into it.
  void OnStnClickedCallMember();
  void OnStnClickedHangupMember();
  void OnStnClickedMuteMember();
  void OnStnClickedWaitMember();
  void OnStnClickedSpeakMember();
  void OnStnClickedResumeMember();
  void OnStnClickedMuteAll();
  void OnStnClickedSpeakAll();
  void OnStnClickedWaitAll();
  void OnStnClickedResumeAll();
  void OnStnClickedWebConference();

  // Gives a list row its style and its three cells.
  void DrawMemberRow(int row, const char* style, std::string_view number, std::string_view mark,
                     std::string_view state);

  QTreeWidget* m_listMembers = nullptr;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  void SetUpList();
  void RunOnSelected(const MemberCommand& command);
  void RunOnEverybody(const MemberCommand& command);

  // The open pop-up, or the closed one until it is freed.
  std::unique_ptr<CMeetmdAdd> m_meetmdAdd;
};
