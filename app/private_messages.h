// The private messages that reach the login window.
#pragma once

#include "platform/toolkit/message_map.h"

inline constexpr unsigned WM_SHOW_MAIN_PANEL = 12002;
inline constexpr unsigned WM_ADD_SIP_ACCOUNT = 12003;
inline constexpr unsigned WM_SHOW_NEWS_POPUP = 12007;
