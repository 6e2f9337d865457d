/*
 * Runs the conference page, whose list rows mirror the g_meetingMembers slots by index, and whose
 * links send member commands to the service. A command on one member uses the first selected row's
 * slot and names its member id. A command on everybody names the first slot that holds a member.
 * Both kinds redraw the affected rows at once with the command's style and mark, and the service's
 * later reports redraw them again. The add-member pop-up is opened and freed through
 * ShowPopupDialogFreedOnClose.
 */
#include "pages/calling/main_meetm.h"

#include <QPointer>
#include <QTreeWidget>
#include <string>

#include "pages/page_registry.h"
#include "pages/popup_dialog.h"
#include "pages/calling/meeting_members.h"
#include "pages/calling/meetmd_add.h"
#include "platform/toolkit/key_filter.h"
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/message_box.h"
#include "platform/web/shell.h"
#include "platform/toolkit/skin_items.h"
#include "platform/sound/sound.h"
#include "resources/dialogs/dialogs.h"
#include "resources/resource.h"
#include "session/command_channel.h"
#include "session/web_pages.h"

using platform::Notify;
using platform::On;

// A command on members: the link that sends it, how its line is built from a
// member id, and how the rows it acts on look afterwards.
struct MemberCommand {
  // CommandOf matches this against the clicked link's id.
  int link;
  // Builds the command line sent to the service from one member id.
  std::string (*line)(const std::string& memberId);
  // The row style and mark drawn into the affected rows right after the command is sent.
  const char* style;
  const char* mark;
};

namespace {

// One entry for each single-member link; each click handler looks up its entry by link id.
constexpr MemberCommand kOnSelected[] = {
    {IDC_MEETM_MUTE_MEMBER, MeetmeNoAudioCommand, "column3", "禁言"},
    {IDC_MEETM_WAIT_MEMBER, MeetmeNoWaitCommand, "column3", "等待"},
    {IDC_MEETM_SPEAK_MEMBER, MeetmeAudioCommand, "column2", "发言"},
    {IDC_MEETM_RESUME_MEMBER, MeetmeWaitCommand, "column2", "发言"},
};
// The same kind of table, for the links that act on everybody.
constexpr MemberCommand kOnEverybody[] = {
    {IDC_MEETM_MUTE_ALL, MeetmeAllNoAudioCommand, "column3", "禁言"},
    {IDC_MEETM_SPEAK_ALL, MeetmeAllAudioCommand, "column1", "发言"},
    {IDC_MEETM_WAIT_ALL, MeetmeAllNoWaitCommand, "column3", "等待"},
    {IDC_MEETM_RESUME_ALL, MeetmeAllWaitCommand, "column2", "发言"},
};

// Pixel widths of the three columns (number, mark, state), in the order DrawMemberRow writes them.
constexpr int kColumnWidths[] = {90, 39, 68};
constexpr const char* kCellStyles[] = {"textdefault", "textdefault1", "textdefault"};

constexpr platform::SkinItem kSkinItems[] = {
    {IDC_MEETM_MEMBERS, platform::SKIN_LISTCTRL, ""},
    {IDC_MEETM_CALL_MEMBER, platform::SKIN_STATIC, "linkstatic4"},
    {IDC_MEETM_HANGUP_MEMBER, platform::SKIN_STATIC, "linkstatic4"},
    {IDC_MEETM_MUTE_MEMBER, platform::SKIN_STATIC, "linkstatic3"},
    {IDC_MEETM_WAIT_MEMBER, platform::SKIN_STATIC, "linkstatic3"},
    {IDC_MEETM_SPEAK_MEMBER, platform::SKIN_STATIC, "linkstatic3"},
    {IDC_MEETM_RESUME_MEMBER, platform::SKIN_STATIC, "linkstatic3"},
    {IDC_MEETM_MUTE_ALL, platform::SKIN_STATIC, "linkstatic3"},
    {IDC_MEETM_SPEAK_ALL, platform::SKIN_STATIC, "linkstatic3"},
    {IDC_MEETM_WAIT_ALL, platform::SKIN_STATIC, "linkstatic3"},
    {IDC_MEETM_RESUME_ALL, platform::SKIN_STATIC, "linkstatic3"},
    {IDC_MEETM_WEB_CONFERENCE, platform::SKIN_STATIC, "linkstatic2"},
};

// The row is used directly as the slot index, which keeps list rows and slots in the same order.
MeetingMemberSlot& Slot(int row) { return g_meetingMembers[static_cast<std::size_t>(row)]; }

template <std::size_t N>
const MemberCommand& CommandOf(const MemberCommand (&table)[N], int link) {
  for (const MemberCommand& command : table) {
    if (command.link == link) return command;
  }
  return table[0];
}

// The first row that holds a member: the one the commands on everybody
// name, since the service finds the conference by a member of it.
int FirstMemberRow() {
  // Idle slots and slots without a member id are skipped; the result is -1 when no row qualifies.
  for (int row = 0; row < kMemberRows; ++row) {
    if (!IsIdleMember(Slot(row)) && !Slot(row).memberId.empty()) return row;
  }
  return -1;
}

std::string_view ShownNumber(const MeetingMemberSlot& slot) {
  // An empty number is drawn as the idle placeholder.
  return slot.number.empty() ? kIdleMemberNumber : std::string_view(slot.number);
}

}  // namespace

CMainMeetm::CMainMeetm() : CDialog(resources::kDialog132) {}

CMainMeetm::~CMainMeetm() {
  // The registry is cleared only while it still names this page.
  if (g_pages.mainMeetm == this) g_pages.mainMeetm = nullptr;
}

platform::MessageMap CMainMeetm::GetMessageMap() const {
  using platform::Command;
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_MEETM_CALL_MEMBER, Notify::Clicked), &CMainMeetm::OnStnClickedCallMember),
      On(Command(IDC_MEETM_HANGUP_MEMBER, Notify::Clicked), &CMainMeetm::OnStnClickedHangupMember),
      On(Command(IDC_MEETM_MUTE_MEMBER, Notify::Clicked), &CMainMeetm::OnStnClickedMuteMember),
      On(Command(IDC_MEETM_WAIT_MEMBER, Notify::Clicked), &CMainMeetm::OnStnClickedWaitMember),
      On(Command(IDC_MEETM_SPEAK_MEMBER, Notify::Clicked), &CMainMeetm::OnStnClickedSpeakMember),
      On(Command(IDC_MEETM_RESUME_MEMBER, Notify::Clicked), &CMainMeetm::OnStnClickedResumeMember),
      On(Command(IDC_MEETM_MUTE_ALL, Notify::Clicked), &CMainMeetm::OnStnClickedMuteAll),
      On(Command(IDC_MEETM_SPEAK_ALL, Notify::Clicked), &CMainMeetm::OnStnClickedSpeakAll),
      On(Command(IDC_MEETM_WAIT_ALL, Notify::Clicked), &CMainMeetm::OnStnClickedWaitAll),
      On(Command(IDC_MEETM_RESUME_ALL, Notify::Clicked), &CMainMeetm::OnStnClickedResumeAll),
      On(Command(IDC_MEETM_WEB_CONFERENCE, Notify::Clicked),
         &CMainMeetm::OnStnClickedWebConference),
  };
  return map;
}

bool CMainMeetm::OnInitDialog() {
  // Bound before SetUpList, which draws into it.
  m_listMembers = Item<QTreeWidget>(IDC_MEETM_MEMBERS);
  platform::SkinDialogItems(*this, "dialog_mainbankkong", kSkinItems);
  g_pages.mainMeetm = this;
  SetUpList();
  // No add-member pop-up is registered when the page starts.
  g_pages.meetmdAdd = nullptr;
  return true;
}

void CMainMeetm::SetUpList() {
  QTreeWidget* list = m_listMembers;
  platform::SetUpReportList(*list, {{kColumnWidths[0], kColumnWidths[1], kColumnWidths[2]},
                                    kMemberRowHeight, true});
  // Each row is appended, its slot reset and then drawn idle, so the list and the slots start in
  // step.
  for (int row = 0; row < kMemberListRows; ++row) {
    platform::AppendReportRow(*list);
    ResetMemberRow(row);
    DrawMemberRow(row, "column", kIdleMemberNumber, "", kIdleMemberState);
  }
}

void CMainMeetm::DrawMemberRow(int row, const char* style, std::string_view number,
                               std::string_view mark, std::string_view state) {
  // Copied into std::string because the drawing calls take C strings, and a string_view need not
  // end in a null.
  const std::string cells[] = {std::string(number), std::string(mark), std::string(state)};
  for (int column = 0; column < 3; ++column) {
    // Every cell gets the row style, and each cell's value uses its column's style from
    // kCellStyles.
    platform::dsSetItemStyle(m_listMembers, row, column, style, 0);
    platform::dsSetDrawItemValueEx(m_listMembers, row, column, kCellStyles[column],
                                   cells[column].c_str(), column == 2 ? 1 : 0);
  }
}

bool CMainMeetm::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }

void CMainMeetm::OnStnClickedCallMember() {
  ShowPopupDialogFreedOnClose(m_meetmdAdd, g_pages.meetmdAdd, this);
}

void CMainMeetm::RunOnSelected(const MemberCommand& command) {
  // Only the first selected row is acted on.
  const int row = platform::FirstSelectedRow(*m_listMembers);
  if (row < 0) {
    platform::MessageBox(QStringLiteral("请选择要操作的会议成员!"), platform::kDefaultCaption,
                         platform::MbType::Ok, this);
    return;
  }
  const MeetingMemberSlot& slot = Slot(row);
  // A slot without a member id has nothing to name, so the click does nothing: no sound and no
  // message.
  if (slot.memberId.empty()) return;
  platform::PlaySound(IDR_WAVE_CLICK);
  SendServiceCommand(command.line(slot.memberId));
  // Shown at once; the service's next report of the member overwrites it.
  if (!IsIdleMember(slot))
    DrawMemberRow(row, command.style, ShownNumber(slot), command.mark, slot.state);
}

void CMainMeetm::RunOnEverybody(const MemberCommand& command) {
  // The click sound plays even when nobody is in the conference.
  platform::PlaySound(IDR_WAVE_CLICK);
  const int first = FirstMemberRow();
  // With nobody in the conference there is no member to name it by.
  if (first < 0) return;
  // A single command, named by the first member, covers the whole conference.
  SendServiceCommand(command.line(Slot(first).memberId));
  // Every non-idle row shows the command's style and mark, as after a single-member command.
  for (int row = 0; row < kMemberRows; ++row) {
    const MeetingMemberSlot& slot = Slot(row);
    if (!IsIdleMember(slot))
      DrawMemberRow(row, command.style, ShownNumber(slot), command.mark, slot.state);
  }
}

void CMainMeetm::OnStnClickedHangupMember() {
  platform::PlaySound(IDR_WAVE_CLICK);
  const int row = platform::FirstSelectedRow(*m_listMembers);
  // Unlike the single-member commands, having no selection gives no message here.
  if (row < 0) return;
  const MeetingMemberSlot& slot = Slot(row);
  if (slot.memberId.empty() || IsIdleMember(slot)) return;
  // The row stays until the service reports the member's end.
  SendServiceCommand(MeetmeHangupCommand(slot.memberId));
}

void CMainMeetm::OnStnClickedMuteMember() {
  // Each handler passes its own link id to find its entry.
  RunOnSelected(CommandOf(kOnSelected, IDC_MEETM_MUTE_MEMBER));
}
void CMainMeetm::OnStnClickedWaitMember() {
  RunOnSelected(CommandOf(kOnSelected, IDC_MEETM_WAIT_MEMBER));
}
void CMainMeetm::OnStnClickedSpeakMember() {
  RunOnSelected(CommandOf(kOnSelected, IDC_MEETM_SPEAK_MEMBER));
}
void CMainMeetm::OnStnClickedResumeMember() {
  RunOnSelected(CommandOf(kOnSelected, IDC_MEETM_RESUME_MEMBER));
}
void CMainMeetm::OnStnClickedMuteAll() {
  RunOnEverybody(CommandOf(kOnEverybody, IDC_MEETM_MUTE_ALL));
}
void CMainMeetm::OnStnClickedSpeakAll() {
  RunOnEverybody(CommandOf(kOnEverybody, IDC_MEETM_SPEAK_ALL));
}
void CMainMeetm::OnStnClickedWaitAll() {
  RunOnEverybody(CommandOf(kOnEverybody, IDC_MEETM_WAIT_ALL));
}
void CMainMeetm::OnStnClickedResumeAll() {
  RunOnEverybody(CommandOf(kOnEverybody, IDC_MEETM_RESUME_ALL));
}

void CMainMeetm::OnStnClickedWebConference() {
  // Opens the conference page link in the system browser.
  platform::OpenUrlInBrowser(QString::fromStdString(WebPages::ConferencePage()));
}
