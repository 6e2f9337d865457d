/*
 * Puts the run's global records back to their starting values, one layer at a time, so the
 * program's start and the tests begin from the same state.
 */
#include "app/run_records.h"

#include "pages/page_registry.h"
#include "pages/account/main_address.h"
#include "pages/account/main_fax.h"
#include "pages/account/main_sms.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/meeting_members.h"
#include "pages/calling/phone_audio.h"
#include "platform/toolkit/platform_records.h"
#include "session/session_records.h"
#include "web/news_url.h"

void ResetWindowRecords() {
  // Every page slot goes back to null, so later replies see no window open.
  g_pages = PageRegistry{};
  g_phoneDialGuard = false;
  g_duofangDialGuard = false;
  g_callbackDialGuard = false;
  g_meetmeCallGuard = false;
  // Emptying the table also drops members that meetmestats reports recorded while no page showed
  // them.
  g_meetingMembers = {};
  g_callRecordRows = {};
  g_recordPageStart = 0;
  g_recordTotal = 0;
  g_addressRows = {};
  g_addressPageStart = 0;
  g_addressCount = 0;
  g_addressSearchText.clear();
  g_smsRecipient.clear();
  g_smsText.clear();
  // The mixer's handles close as they do at the exit.
  SoundMixer_Close(std::move(g_primaryMixer));
  g_soundDevices.clear();
  g_soundDeviceCount = 0;
  g_defaultInputDevice = -1;
  g_defaultOutputDevice = -1;
  g_newsUrl.Set({});
}

void ResetRunRecords() {
  platform::ResetPlatformRecords();
  ResetWindowRecords();
  ResetSessionRecords();
}
