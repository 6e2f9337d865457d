/*
 * Holds the checks and the shared state that the dialling windows run before placing a call. These
 * are the per-variant number rules, the balance gate, per-window interval gates, the codec raise,
 * recent-number refills and the address-book jump. The gate flags are globals: ArmCallIntervalGate
 * sets a flag and starts the window's timer, and that timer's handler calls ClearCallIntervalGate.
 * Each window calls these checks in its own order and shows any Refusal text itself.
 */
#include "pages/calling/dial_rules.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

#include "pages/main_window_ids.h"
#include "pages/page_host.h"
#include "pages/page_registry.h"
#include "platform/toolkit/dialog.h"
#include "session/call_records.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/text_conversion.h"
#include "sip/engine.h"

// Plain globals, so a window's timer handler and its OnInitDialog reset the same flag that
// DialGateOf points to.
bool g_phoneDialGuard = false;
bool g_duofangDialGuard = false;
bool g_callbackDialGuard = false;
bool g_meetmeCallGuard = false;

namespace {

constexpr std::string_view kFormatError = "您输入的号码格式错误!";
constexpr std::string_view kNonDigit = "您输入的号码含有非数字!";
constexpr std::string_view kAreaCode = "固定电话必须+区号!";
constexpr std::size_t kMinLength = 8;

struct NumberRules {
  std::string_view emptyText;
  std::string_view shortText;
  std::size_t maxLength;
  std::string_view longText;
  // Service numbers and in-network account numbers dial as they are.
  bool softphoneExceptions;
};

// Only Softphone allows the service-number and short-number exceptions. ThreeWay caps the length
// at 15, while the other variants differ only in their texts.
NumberRules RulesOf(DialVariant variant) {
  switch (variant) {
    case DialVariant::Softphone:
      return {"您输入您要拨打的号码!", kFormatError, 18, kFormatError, true};
    case DialVariant::ThreeWay:
      return {"您输入您要拨打的号码!", kFormatError, 15, kFormatError, false};
    case DialVariant::CallbackOwn:
      return {"您输入你的电话号码!", "您输入的你的号码错误!", 18, kFormatError, false};
    case DialVariant::CallbackOther:
      return {"您输入对方电话号码!", kFormatError, 18, "您输入的号码错误!", false};
    case DialVariant::AddMember:
      return {"您输入成员电话号码!", "您输入成员号码错误!", 18, kFormatError, false};
  }
  // Reached only for a value outside the enumerators. It gives empty texts, a max length of 0 and
  // no exceptions, so any number that gets past the earlier checks is refused as too long.
  return {};
}

DialNumber Refuse(std::string_view text) { return {{}, Refusal{std::string(text)}}; }

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

DialNumber ValidateDialNumber(DialVariant variant, std::string_view typed) {
  const NumberRules rules = RulesOf(variant);
  std::string number(typed);
  // The softphone list's first entry stands for the free service number, so picking it dials
  // "8000".
  if (rules.softphoneExceptions && number == kFreeServiceEntry) number = kFreeServiceNumber;
  if (number.empty()) return Refuse(rules.emptyText);
  // Lengths are the service's: bytes of the number in code page 936.
  const std::size_t length = Cp936Length(number);
  const bool serviceNumber = number == "8000" || number == "8009";
  // For example, "8009" is 4 bytes, which is under 8, yet the softphone lets it through; every
  // other variant refuses it as too short. Length is checked before the digit test, so a short
  // entry containing letters is reported as short.
  if (length < kMinLength && !(rules.softphoneExceptions && serviceNumber)) {
    return Refuse(rules.shortText);
  }
  if (!AllDigits(number)) return Refuse(kNonDigit);
  // An 11-digit number that starts with 1 gets a leading 0. For example, 13912345678 becomes
  // 013912345678, which then passes the area-code rule.
  if (number.size() == 11 && number.front() == '1') number.insert(0, "0");
  // This runs after that insertion, so it matches only 9-digit numbers that start with 1.
  const bool inNetwork = number.size() == 9 && number.front() == '1';
  const bool shortNumber = number.size() <= 5;
  // Without exceptions, a number must start with 0. The softphone also accepts those 9-digit
  // numbers and numbers of up to 5 digits; only 8000 and 8009 are that short by this point.
  if (number.front() != '0' && !(rules.softphoneExceptions && (inNetwork || shortNumber))) {
    return Refuse(kAreaCode);
  }
  // The cap counts the normalised digits, so an added leading 0 counts toward it: a 12-digit
  // result passes a cap of 15 or 18.
  if (number.size() > rules.maxLength) return Refuse(rules.longText);
  return {number, std::nullopt};
}

std::optional<Refusal> CheckCallbackNumbersDiffer(std::string_view own, std::string_view other) {
  if (own != other) return std::nullopt;
  return Refusal{"您的号码与对方号码不能相同!"};
}

std::optional<Refusal> CheckBalanceGate(DialVariant variant, std::string_view number, float balance) {
  // A balance of exactly 0.1 passes.
  if (balance >= 0.1f) return std::nullopt;
  if (variant == DialVariant::Softphone && number == kFreeServiceNumber) return std::nullopt;
  // The three-way pad refuses without the error sound; every other variant plays it.
  return Refusal{"您的账户余额不足", variant != DialVariant::ThreeWay};
}

std::string_view PreferredCodec(std::string_view number) {
  // Only a number whose first digit is 1 gets SPEEX. Numbers the validator prefixed with 0 get
  // PCMA.
  return !number.empty() && number.front() == '1' ? "SPEEX/16000" : "PCMA/8000";
}

void CodecPreference(sip::Engine& engine, std::string_view number) {
  constexpr int kRaised = 200;
  const std::string chosen(PreferredCodec(number));
  const std::string other = chosen == "PCMA/8000" ? "SPEEX/16000" : "PCMA/8000";
  engine.SetCodecPriority(chosen, kRaised);
  // An earlier call may have raised the other one to the same height; left
  // there, the engine's own order would pick between them. One step below
  // keeps it ahead of every codec it was ahead of, but behind this choice.
  if (engine.CodecPriority(other) >= kRaised) engine.SetCodecPriority(other, kRaised - 1);
}

DialGate DialGateOf(DialWindow window) {
  switch (window) {
    case DialWindow::Softphone:
      return {&g_phoneDialGuard, TIMER_PHONE_DIAL_GUARD, 10000, false};
    case DialWindow::ThreeWay:
      return {&g_duofangDialGuard, TIMER_DUOFANG_DIAL_GUARD, 10000, false};
    case DialWindow::Callback:
      return {&g_callbackDialGuard, TIMER_CALLBACK_DIAL_GUARD, 10000, false};
    case DialWindow::AddMember:
      return {&g_meetmeCallGuard, TIMER_MEETME_CALL_GUARD, 3000, true};
  }
  return {&g_phoneDialGuard, TIMER_PHONE_DIAL_GUARD, 10000, false};
}

std::optional<Refusal> CallIntervalGate(DialWindow window) {
  const DialGate gate = DialGateOf(window);
  // An unset flag lets the window go on. The AddMember gate refuses silently, so clicks within its
  // 3 s window do nothing visible.
  if (!*gate.flag) return std::nullopt;
  if (gate.silent) return Refusal{"", false};
  return Refusal{std::string(kDialTooFastText)};
}

void ArmCallIntervalGate(DialWindow window, platform::CDialog& owner) {
  const DialGate gate = DialGateOf(window);
  *gate.flag = true;
  // Until the timer's handler calls ClearCallIntervalGate, which also kills the timer, every
  // attempt from this window is refused.
  owner.SetTimer(gate.timerId, gate.periodMs);
}

void ClearCallIntervalGate(DialWindow window, platform::CDialog& owner) {
  const DialGate gate = DialGateOf(window);
  owner.KillTimer(gate.timerId);
  *gate.flag = false;
}

RecentBoxRules RecentBoxRulesOf(RecentBox box) {
  switch (box) {
    case RecentBox::Softphone:
      return {kFreeServiceEntry, true};
    case RecentBox::Callback:
    case RecentBox::Sms:
      return {kPickFromAddressBookEntry, true};
    case RecentBox::AddMember:
      return {kPickFromAddressBookEntry, false};
    case RecentBox::ThreeWay:
      return {std::nullopt, false};
  }
  return {std::nullopt, false};
}

void FillRecentNumbers(QComboBox& box, RecentBox variant) {
  const RecentBoxRules rules = RecentBoxRulesOf(variant);
  // The typed text is saved first because clear() empties the edit.
  const QString typed = box.currentText();
  box.clear();
  if (rules.firstEntry) {
    box.addItem(QString::fromUtf8(rules.firstEntry->data(),
                                  static_cast<qsizetype>(rules.firstEntry->size())));
  }
  // A number sorts by its first call, so one called again today keeps its
  // place.
  for (const std::string& number : ReadRecentNumbers(g_db, g_session.loginName, kRecentNumberLimit)) {
    box.addItem(QString::fromStdString(number));
  }
  // Adding items selects the first one; the edit shows only what the variant keeps.
  box.setCurrentIndex(-1);
  // Softphone, callback and SMS boxes keep what was typed; add-member and three-way boxes come
  // back empty.
  box.setEditText(rules.putTypedTextBack ? typed : QString());
}

void PickFromAddressBook(const std::string& mode) {
  // The asking mode is stored in the session before the main window switches pages and highlights
  // the address-book button.
  g_session.addressBookMode = mode;
  ShowMainAddress();
  SelectLeftBarButton(IDC_MAIN_LEFT_ADDRESS);
}
