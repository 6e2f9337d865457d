// The rules every dialling window shares: the number check, the balance gate,
// the call-interval gate, the codec choice, the recent-number boxes and the
// jump to the address book.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class QComboBox;

namespace platform {
class CDialog;
}
namespace sip {
class Engine;
}

// The windows' gate flags: set when a window places a call or sends its
// command, cleared by that window's timer and when the window initialises.
extern bool g_phoneDialGuard;
extern bool g_duofangDialGuard;
extern bool g_callbackDialGuard;
extern bool g_meetmeCallGuard;

// A number box and the window it belongs to.
enum class DialVariant { Softphone, ThreeWay, CallbackOwn, CallbackOther, AddMember };

// Why a window refuses; the window shows the text in its message line.
struct Refusal {
  std::string text;
  bool errorSound = true;
};

struct DialNumber {
  std::string number;              // normalised, when accepted
  std::optional<Refusal> refusal;  // set when refused
  bool accepted() const { return !refusal; }
};

inline constexpr std::string_view kFreeServiceNumber = "8000";
inline constexpr std::string_view kFreeServiceEntry = "8000(免费客服)";
inline constexpr std::string_view kPickFromAddressBookEntry = "从通讯录选择号码...";

// Checks and normalises a typed number (UTF-8; lengths count code page 936 bytes).
DialNumber ValidateDialNumber(DialVariant variant, std::string_view typed);

// The callback page's last number check, on both normalised numbers.
std::optional<Refusal> CheckCallbackNumbersDiffer(std::string_view own, std::string_view other);

// Refuses when `balance` is below 0.1; the softphone lets "8000" through.
std::optional<Refusal> CheckBalanceGate(DialVariant variant, std::string_view number, float balance);

// Raises the codec the number calls for to priority 200 so that it wins.
void CodecPreference(sip::Engine& engine, std::string_view number);
// The codec the number calls for: "SPEEX/16000" or "PCMA/8000".
std::string_view PreferredCodec(std::string_view number);

// The call-interval gates, one per window.
enum class DialWindow { Softphone, ThreeWay, Callback, AddMember };

struct DialGate {
  bool* flag;
  int timerId;
  int periodMs;
  bool silent;  // refused without text or sound
};
inline constexpr std::string_view kDialTooFastText = "您拨打间隔过快,请稍后..";
inline constexpr int TIMER_PHONE_DIAL_GUARD = 9;
inline constexpr int TIMER_DUOFANG_DIAL_GUARD = 9;
inline constexpr int TIMER_CALLBACK_DIAL_GUARD = 9;
inline constexpr int TIMER_MEETME_CALL_GUARD = 1;

DialGate DialGateOf(DialWindow window);
// Nothing when the window may go on; the refusal otherwise.
std::optional<Refusal> CallIntervalGate(DialWindow window);
// At the moment the call is placed or the command sent.
void ArmCallIntervalGate(DialWindow window, platform::CDialog& owner);
// The gate timer's handler.
void ClearCallIntervalGate(DialWindow window, platform::CDialog& owner);

// The boxes refilled from the call records.
enum class RecentBox { Softphone, Callback, Sms, AddMember, ThreeWay };
struct RecentBoxRules {
  std::optional<std::string_view> firstEntry;
  bool putTypedTextBack;
};
RecentBoxRules RecentBoxRulesOf(RecentBox box);

// At most this many numbers, by their first call, latest first.
inline constexpr int kRecentNumberLimit = 40;
void FillRecentNumbers(QComboBox& box, RecentBox variant);

// Switches the main window to the address book on behalf of a window that
// wants a number ("callback", "meetme", "sms").
void PickFromAddressBook(const std::string& mode);
