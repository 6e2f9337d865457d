// Control ids of the pages and pop-ups that the service's replies write.
#pragma once

namespace reply_ids {

// Softphone page (dialog 130): status lines 1 to 4 and the speed line.
inline constexpr int kPhoneLine1 = 1024;
inline constexpr int kPhoneLine2 = 1025;
inline constexpr int kPhoneLine3 = 1026;
inline constexpr int kPhoneLine4 = 1030;
inline constexpr int kPhoneSpeed = 1027;

// Callback page (dialog 131).
inline constexpr int kCallbackStart = 1002;
inline constexpr int kCallbackHangup = 1003;
inline constexpr int kCallbackOwnStatus = 1008;
inline constexpr int kCallbackOwnDuration = 1009;
inline constexpr int kCallbackMessage = 1015;

// SMS page (dialog 133).
inline constexpr int kFaxRecipient = 1004;
inline constexpr int kFaxMessage = 1015;

// The message line of the add-member pop-up and of the binding dialog.
inline constexpr int kPopupMessage = 1015;

}  // namespace reply_ids
