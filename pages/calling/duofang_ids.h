// Control and timer ids of the three-way pad (dialog 162), for the pad and
// for the call callbacks that write into it.
#pragma once

inline constexpr int IDD_DUOFANG = 162;
inline constexpr int IDC_DUOFANG_NUMBER = 1000;
inline constexpr int IDC_DUOFANG_KEY1 = 1001;  // keys "1" to "9" are 1001 to 1009
inline constexpr int IDC_DUOFANG_KEY_STAR = 1010;
inline constexpr int IDC_DUOFANG_KEY0 = 1011;
inline constexpr int IDC_DUOFANG_KEY_POUND = 1012;
inline constexpr int IDC_DUOFANG_CALL = 1013;
inline constexpr int IDC_DUOFANG_BACKSPACE = 1014;
inline constexpr int IDC_DUOFANG_HANGUP = 1015;
inline constexpr int IDC_DUOFANG_MARK = 1016;
inline constexpr int IDC_DUOFANG_LINE1 = 1024;  // status
inline constexpr int IDC_DUOFANG_LINE2 = 1025;  // duration

inline constexpr int TIMER_DUOFANG_TALKING = 1;
// TIMER_DUOFANG_DIAL_GUARD (9) is one of the shared dial gates.
inline constexpr int kDuofangTalkingMs = 984;

inline constexpr const char* kDuofangPrompt = "请输入第三个人电话号码";
