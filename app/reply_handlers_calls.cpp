// Replies about call attempts: the service's refusals, the answers to
// "startmeetme" and "startcallback", and the pushed leg and member reports.
#include <QString>
#include <array>
#include <string_view>

#include "app/page_rules.h"
#include "app/reply_controls.h"
#include "app/reply_handlers.h"
#include "platform/toolkit/dialog.h"
#include "platform/sound/sound.h"
#include "resources/resource.h"
#include "session/service_text.h"

namespace {

using platform::CDialog;

// Where a refusal is written. The callback page's own-leg lines are emptied
// with its message, except by the balance refusal, which writes only its text.
enum class Place { CallbackPage, CallbackMessageOnly, MeetmeAddPopup, PhonePage, None };

// When the error sound plays.
enum class Sound {
  None,
  WithWindow,  // only while the window written exists
  Always,      // also when it is not open
};

struct Refusal {
  std::string_view keyword;
  Place place;
  const char* text;
  Sound sound;
};

constexpr const char kNoTime[] = "限制时间段禁止拨打!";
constexpr const char kNoPhone[] = "套餐限制拨打的号码!";
constexpr const char kNoMoney[] = "您的账户余额不足";
constexpr const char kLocked[] = "帐号已被锁定,24小时后解锁!";
constexpr const char kAbuse[] = "请正规使用,恶意呼叫将封号!";
constexpr const char kCallbackBusy[] = "回拨电话正在使用中!";
constexpr const char kMeetingBusy[] = "电话会议正在使用中!";
constexpr const char kSoftphoneBusy[] = "软件电话正在使用中!";

constexpr std::array kRefusals = {
    Refusal{"callbacknotime", Place::CallbackPage, kNoTime, Sound::WithWindow},
    Refusal{"meetmenotime", Place::MeetmeAddPopup, kNoTime, Sound::Always},
    Refusal{"softnotime", Place::PhonePage, kNoTime, Sound::WithWindow},
    Refusal{"callbacknophone", Place::CallbackPage, kNoPhone, Sound::WithWindow},
    Refusal{"meetmenophone", Place::MeetmeAddPopup, kNoPhone, Sound::Always},
    Refusal{"softnophone", Place::PhonePage, kNoPhone, Sound::WithWindow},
    Refusal{"callbacknomoney", Place::CallbackMessageOnly, kNoMoney, Sound::None},
    Refusal{"meetmenomoney", Place::MeetmeAddPopup, kNoMoney, Sound::None},
    Refusal{"softnomoney", Place::PhonePage, kNoMoney, Sound::WithWindow},
    Refusal{"softcallback", Place::PhonePage, kCallbackBusy, Sound::WithWindow},
    Refusal{"softlimit", Place::None, "", Sound::Always},
    Refusal{"softlock", Place::PhonePage, kLocked, Sound::WithWindow},
    Refusal{"softmeetme", Place::PhonePage, kMeetingBusy, Sound::WithWindow},
    Refusal{"callbacklock", Place::CallbackPage, kLocked, Sound::WithWindow},
    Refusal{"meetmelock", Place::MeetmeAddPopup, kLocked, Sound::WithWindow},
    Refusal{"callbacklimit", Place::CallbackPage, kAbuse, Sound::WithWindow},
    Refusal{"meetmelimit", Place::MeetmeAddPopup, kAbuse, Sound::WithWindow},
};

void PlayError() { platform::PlaySound(IDR_WAVE_ERROR); }

// The callback page's message line, with its own leg's lines emptied.
void WriteCallbackMessage(CDialog& page, const char* text) {
  page.SetItemText(reply_ids::kCallbackMessage, QString::fromUtf8(text));
  page.SetItemText(reply_ids::kCallbackOwnStatus, QString());
  page.SetItemText(reply_ids::kCallbackOwnDuration, QString());
}

// The softphone page's line 1, with lines 2 to 4 emptied.
void WritePhoneLine(CDialog& page, const char* text) {
  page.SetItemText(reply_ids::kPhoneLine1, QString::fromUtf8(text));
  page.SetItemText(reply_ids::kPhoneLine2, QString());
  page.SetItemText(reply_ids::kPhoneLine3, QString());
  page.SetItemText(reply_ids::kPhoneLine4, QString());
}

// Writes the refusal into its place; true when that place is open.
bool WriteRefusal(const Refusal& refusal, const ReplyWindows& windows) {
  switch (refusal.place) {
    case Place::CallbackPage:
      if (!windows.callback) return false;
      WriteCallbackMessage(*windows.callback, refusal.text);
      return true;
    case Place::CallbackMessageOnly:
      if (!windows.callback) return false;
      windows.callback->SetItemText(reply_ids::kCallbackMessage, QString::fromUtf8(refusal.text));
      return true;
    case Place::PhonePage:
      if (!windows.phone) return false;
      WritePhoneLine(*windows.phone, refusal.text);
      return true;
    case Place::MeetmeAddPopup:
      if (!windows.meetmeAdd) return false;
      windows.meetmeAdd->SetItemText(reply_ids::kPopupMessage, QString::fromUtf8(refusal.text));
      return true;
    case Place::None:
      return false;
  }
  return false;
}

// The answers to "startmeetme" that the add-member pop-up shows.
struct WordText {
  std::string_view word;
  const char* text;
};

constexpr std::array kStartMeetmeTexts = {
    WordText{"currcallback", kCallbackBusy},
    WordText{"currcallsoft", kSoftphoneBusy},
    WordText{"limit", "会议成员数量超过限制!"},
    WordText{"meetmelimit", kAbuse},
};

// The refusals of "startcallback"; "starcall" is the acceptance.
constexpr std::array kStartCallbackTexts = {
    WordText{"currcall", "失败:账号已经在呼叫中"},
    WordText{"currcallmeetme", kMeetingBusy},
    WordText{"currcallsoft", kSoftphoneBusy},
    WordText{"authfaile", "失败:账号验证失败"},
    WordText{"callbacklimit", kAbuse},
};

template <std::size_t N>
const WordText* Find(const std::array<WordText, N>& table, const std::string& word) {
  for (const WordText& entry : table) {
    if (word == entry.word) return &entry;
  }
  return nullptr;
}

}  // namespace

void OnRefusalReply(const ServiceReply& reply, const ReplyWindows& windows) {
  for (const Refusal& refusal : kRefusals) {
    if (reply.fields.Keyword() != refusal.keyword) continue;
    const bool written = WriteRefusal(refusal, windows);
    if (refusal.sound == Sound::Always || (refusal.sound == Sound::WithWindow && written)) {
      PlayError();
    }
    return;
  }
}

void OnStartMeetmeReply(const ServiceReply& reply, const ReplyWindows& windows) {
  if (!windows.meetmeAdd) return;
  if (const WordText* answer = Find(kStartMeetmeTexts, reply[2])) {
    windows.meetmeAdd->SetItemText(reply_ids::kPopupMessage, QString::fromUtf8(answer->text));
  }
}

void OnMeetmeStatsReply(const ServiceReply& reply, const ReplyWindows& /*windows*/) {
  // The member table outlives its page's window; a member's end is recorded
  // whatever is shown.
  ApplyMeetingMemberReport(FromServiceCp936(reply[2]), FromServiceCp936(reply[3]),
                           FromServiceCp936(reply[4]));
}

void OnCallbackStatsReply(const ServiceReply& reply, const ReplyWindows& windows) {
  if (!windows.callback) return;
  ApplyCallbackLegReport(FromServiceCp936(reply[2]), FromServiceCp936(reply[3]),
                         FromServiceCp936(reply[4]));
}

void OnStartCallbackReply(const ServiceReply& reply, const ReplyWindows& windows) {
  CDialog* page = windows.callback;
  if (!page) return;
  const std::string& answer = reply[2];
  if (answer == "starcall") {
    page->ShowItem(reply_ids::kCallbackHangup, true);
    page->ShowItem(reply_ids::kCallbackStart, false);
    return;
  }
  if (const WordText* refusal = Find(kStartCallbackTexts, answer)) {
    WriteCallbackMessage(*page, refusal->text);
    PlayError();
  }
}
