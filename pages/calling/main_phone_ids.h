// Control and timer ids of the softphone page (dialog 130), for the page and
// for the call callbacks that write into it.
#pragma once

inline constexpr int IDC_PHONE_NUMBER = 1000;
inline constexpr int IDC_PHONE_KEY1 = 1001;  // keys "1" to "9" are 1001 to 1009
inline constexpr int IDC_PHONE_KEY_STAR = 1010;
inline constexpr int IDC_PHONE_KEY0 = 1011;
inline constexpr int IDC_PHONE_KEY_POUND = 1012;
inline constexpr int IDC_PHONE_CALL = 1013;
inline constexpr int IDC_PHONE_BACKSPACE = 1014;
inline constexpr int IDC_PHONE_HANGUP = 1015;
inline constexpr int IDC_PHONE_SPEAKER = 1017;
inline constexpr int IDC_PHONE_MIC = 1018;
inline constexpr int IDC_PHONE_LEVEL_RX = 1019;
inline constexpr int IDC_PHONE_LEVEL_TX = 1020;
inline constexpr int IDC_PHONE_MUTE_MIC = 1021;
inline constexpr int IDC_PHONE_MUTE_SPEAKER = 1022;
inline constexpr int IDC_PHONE_ANSWER = 1023;
inline constexpr int IDC_PHONE_LINE1 = 1024;
inline constexpr int IDC_PHONE_LINE2 = 1025;
inline constexpr int IDC_PHONE_LINE3 = 1026;
inline constexpr int IDC_PHONE_SPEED = 1027;
inline constexpr int IDC_PHONE_LINE4 = 1030;
inline constexpr int IDC_PHONE_THREE_WAY = 1031;
inline constexpr int IDC_PHONE_ONLINE_SERVICE = 1032;
inline constexpr int IDC_PHONE_RECORD = 1130;

inline constexpr int TIMER_PHONE_LEVELS = 1;
inline constexpr int TIMER_PHONE_DIALING = 2;
inline constexpr int TIMER_PHONE_TALKING = 3;
inline constexpr int TIMER_PHONE_PING = 6;
// TIMER_PHONE_DIAL_GUARD (9) is one of the shared dial gates.

inline constexpr int kPhoneLevelsMs = 30;
inline constexpr int kPhoneDialingMs = 984;
inline constexpr int kPhoneTalkingMs = 984;
inline constexpr int kPhonePingMs = 21000;
