// The conference member table: thirteen list rows of the conference page,
// kept for the whole run, written by the service's "meetmestats" reports and
// read by the page's commands and the add-member pop-up. The reports are
// applied to the table whether or not the page is shown, so every member
// whose call ends leaves its call record.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct MeetingMemberSlot {
  std::string number;    // as the service reports it; "会议成员" or empty when idle
  int index = 0;         // the row's own number
  int answered = 0;      // 1 once the member answered
  std::string state;     // the state text of the row's third cell
  std::string memberId;  // the service's id of the member, the commands' argument
};

inline constexpr int kMemberListRows = 13;  // rows 0 to 12 are listed
inline constexpr int kMemberRows = 12;      // only rows 0 to 11 take a member
extern std::array<MeetingMemberSlot, 20> g_meetingMembers;

inline constexpr std::string_view kIdleMemberNumber = "会议成员";
inline constexpr std::string_view kIdleMemberState = "[ 空 闲 ]";
inline constexpr std::string_view kMembersFullText = "会议成员数量超过限制!";

inline bool IsIdleMember(const MeetingMemberSlot& slot) { return slot.state == kIdleMemberState; }

// The first idle row among the rows that take members, -1 when none is.
int FirstIdleMemberRow();
// The first of the first `rows` rows that holds `number`, -1 when none does.
int MemberRowOf(const std::string& number, int rows = kMemberRows);
// Sets row `row` idle as the page shows it at first.
void ResetMemberRow(int row);

// A "meetmestats" report: the member's number, the state word and the
// member's id. Draws the row on the conference page when it exists.
void ApplyMemberReport(const std::string& phone, const std::string& state, const std::string& memberId);
