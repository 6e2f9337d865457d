#include "pages/calling/meeting_members.h"

#include "pages/page_registry.h"
#include "pages/calling/main_meetm.h"
#include "pages/calling/meetmd_add.h"
#include "session/call_records.h"

std::array<MeetingMemberSlot, 20> g_meetingMembers;

namespace {

// What a report does to its member's row.
struct MemberState {
  std::string_view word;
  const char* style;
  const char* mark;
  int answered;
  const char* state;
};

constexpr MemberState kMemberStates[] = {
    {"calling", "column1", "", 0, "[ 呼 叫 ]"},
    {"progress", "column2", "", 0, "[ 震 铃 ]"},
    {"callanswer", "column1", "发言", 1, "[ 接 通 ]"},
};
constexpr std::string_view kCalling = "calling";
constexpr std::string_view kEnded = "endcall";

void Draw(int row, const char* style, std::string_view number, std::string_view mark) {
  if (CMainMeetm* page = g_pages.mainMeetm) {
    page->DrawMemberRow(row, style, number, mark,
                        g_meetingMembers[static_cast<std::size_t>(row)].state);
  }
}

// The first step of a "calling" report: a new member takes the first free
// row. False when the report is not applied at all: its number is listed
// already while a row is free. Only the member the open pop-up asked for
// closes it, so a report of another member cannot take the user's typing away.
bool TakeFreeRow(const std::string& phone) {
  const int row = FirstIdleMemberRow();
  if (row >= 0 && MemberRowOf(phone, kMemberListRows) >= 0) return false;
  if (row >= 0) {
    MeetingMemberSlot& slot = g_meetingMembers[static_cast<std::size_t>(row)];
    slot.index = row;
    slot.answered = 0;
    slot.number = phone;
    slot.state = "[ 呼 叫 ]";
  }
  CMeetmdAdd* popup = g_pages.meetmdAdd;
  if (!popup || popup->SentNumber() != phone) return true;
  if (row >= 0) {
    popup->PostMessage(platform::WM_CLOSE);
  } else {
    // With every row taken the member could be neither shown nor commanded.
    popup->ShowMembersFull();
  }
  return true;
}

void EndMember(int row) {
  MeetingMemberSlot& slot = g_meetingMembers[static_cast<std::size_t>(row)];
  WriteCallRecord(slot.number, slot.answered == 1 ? "1" : "0", std::nullopt, kCallTypeMeetme);
  slot.answered = 0;
  slot.number.clear();
  slot.state = kIdleMemberState;
  slot.memberId.clear();
  Draw(row, "column4", kIdleMemberNumber, "");
}

}  // namespace

int FirstIdleMemberRow() {
  for (int row = 0; row < kMemberRows; ++row) {
    if (IsIdleMember(g_meetingMembers[static_cast<std::size_t>(row)])) return row;
  }
  return -1;
}

int MemberRowOf(const std::string& number, int rows) {
  for (int row = 0; row < rows; ++row) {
    if (g_meetingMembers[static_cast<std::size_t>(row)].number == number) return row;
  }
  return -1;
}

void ResetMemberRow(int row) {
  MeetingMemberSlot& slot = g_meetingMembers[static_cast<std::size_t>(row)];
  slot.index = row;
  slot.answered = 0;
  slot.number = kIdleMemberNumber;
  slot.state = kIdleMemberState;
}

void ApplyMemberReport(const std::string& phone, const std::string& word,
                       const std::string& memberId) {
  // An empty number would match the rows members have left.
  if (phone.empty()) return;
  if (word == kCalling && !TakeFreeRow(phone)) return;
  const int row = MemberRowOf(phone);
  if (row < 0) return;
  if (word == kEnded) {
    EndMember(row);
    return;
  }
  for (const MemberState& state : kMemberStates) {
    if (word != state.word) continue;
    MeetingMemberSlot& slot = g_meetingMembers[static_cast<std::size_t>(row)];
    slot.answered = state.answered;
    slot.state = state.state;
    slot.memberId = memberId;
    Draw(row, state.style, phone, state.mark);
    return;
  }
}
