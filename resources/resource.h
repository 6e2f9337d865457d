// Resource ids: dialog templates, icons, sounds and control ids shared by the
// windows. Control ids repeat across dialogs, as each dialog numbers its own.
#pragma once

// Dialog templates.
inline constexpr int IDD_LOGIN = 102;
// Each template id is the number of its kDialog table in resources/dialogs/dialogs.h: IDD_MAIN,
// 129, is kDialog129.
inline constexpr int IDD_MAIN = 129;
inline constexpr int IDD_MAIN_PHONE = 130;
inline constexpr int IDD_MAIN_CALLBACK = 131;
inline constexpr int IDD_MAIN_MEETM = 132;
inline constexpr int IDD_MAIN_FAX = 133;
inline constexpr int IDD_MAIN_SMS = 134;
inline constexpr int IDD_MAIN_ACCT = 135;
inline constexpr int IDD_MAIN_ADDRESS = 157;
inline constexpr int IDD_MEETMD_ADD = 160;

// Icons.
inline constexpr int IDR_MAINFRAME = 128;

// WAVE sounds.
inline constexpr int IDR_WAVE_KEY0 = 136;
// KEY0 to KEYPOUND run from 136 to 147 with no gap, so digit d's sound is IDR_WAVE_KEY0 + d: 7
// gives 143.
inline constexpr int IDR_WAVE_KEY1 = 137;
inline constexpr int IDR_WAVE_KEY2 = 138;
inline constexpr int IDR_WAVE_KEY3 = 139;
inline constexpr int IDR_WAVE_KEY4 = 140;
inline constexpr int IDR_WAVE_KEY5 = 141;
inline constexpr int IDR_WAVE_KEY6 = 142;
inline constexpr int IDR_WAVE_KEY7 = 143;
inline constexpr int IDR_WAVE_KEY8 = 144;
inline constexpr int IDR_WAVE_KEY9 = 145;
inline constexpr int IDR_WAVE_KEYSTAR = 146;
inline constexpr int IDR_WAVE_KEYPOUND = 147;
inline constexpr int IDR_WAVE_DIAL = 148;
inline constexpr int IDR_WAVE_BACKSPACE = 149;
inline constexpr int IDR_WAVE_HANGUP = 153;
inline constexpr int IDR_WAVE_STARTUP = 154;
inline constexpr int IDR_WAVE_ERROR = 155;
inline constexpr int IDR_WAVE_CLICK = 159;
// No sound shares a number with a dialog template or the icon: 169 falls between templates 168 and
// 170.
inline constexpr int IDR_WAVE_RING = 169;

// Login window (dialog 102).
inline constexpr int IDC_LOGIN_NAME = 1000;
inline constexpr int IDC_LOGIN_BUTTON = 1001;
inline constexpr int IDC_LOGIN_PASSWORD = 1002;
inline constexpr int IDC_LOGIN_SAVE_ACCOUNT = 1004;
inline constexpr int IDC_LOGIN_SAVE_PASSWORD = 1005;
inline constexpr int IDC_LOGIN_DELETE_INFO = 1006;
inline constexpr int IDC_LOGIN_RECOVER_PASSWORD = 1007;
inline constexpr int IDC_LOGIN_REGISTER = 1008;
inline constexpr int IDC_LOGIN_WEBSITE = 1009;
inline constexpr int IDC_LOGIN_STATUS = 1010;
// Dialog 168 also numbers its caption mark 1016 and its confirm button 1001.
inline constexpr int IDC_LOGIN_MARK = 1016;
inline constexpr int IDC_LOGIN_ANIMATION = 1025;
