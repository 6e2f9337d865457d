// Control ids of the main window (dialog 129). Pages that switch pages
// themselves reach the left-bar buttons by these ids.
#pragma once

inline constexpr int IDC_MAIN_ACCOUNT_INFO = 1001;
inline constexpr int IDC_MAIN_SETTINGS = 1016;
inline constexpr int IDC_MAIN_LEFT_PHONE = 1008;
inline constexpr int IDC_MAIN_LEFT_CALLBACK = 1009;
inline constexpr int IDC_MAIN_LEFT_MEETME = 1010;
inline constexpr int IDC_MAIN_LEFT_SMS = 1011;  // the call-record list
inline constexpr int IDC_MAIN_LEFT_ADDRESS = 1019;
inline constexpr int IDC_MAIN_LEFT_ACCT = 1017;
inline constexpr int IDC_MAIN_LEFT_FAX = 1012;  // the SMS page
inline constexpr int IDC_MAIN_NUMBER = 1013;
inline constexpr int IDC_MAIN_BALANCE = 1014;
inline constexpr int IDC_MAIN_PLAN = 1015;
inline constexpr int IDC_MAIN_LOGIN_NAME = 1036;
inline constexpr int IDC_MAIN_ADVERT = 1018;
inline constexpr int IDC_MAIN_HIDE = 1035;
inline constexpr int IDC_MAIN_MARK = 1020;
