// Each floor's reset puts every record of its floor back as the program
// starts with it, whatever an earlier login or test left there, and the
// run's reset does all floors.
#include "app/run_records.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "pages/page_registry.h"
#include "app/sip_events.h"
#include "pages/account/info.h"
#include "pages/account/main_address.h"
#include "pages/account/main_fax.h"
#include "pages/account/main_sms.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/meeting_members.h"
#include "pages/calling/phone_audio.h"
#include "platform/toolkit/platform_records.h"
#include "platform/toolkit/skin.h"
#include "platform/core/workers.h"
#include "session/database.h"
#include "session/saved_logins.h"
#include "session/session_records.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/support/fake_engine.h"
#include "tests/support/ready_bound.h"
#include "tests/support/table_card.h"
#include "web/news_url.h"

namespace {

// A card whose handle's close is seen.
class ClosingCard : public TableCard {
 public:
  // The counter is held by reference and incremented when the card is destroyed, so it must
  // outlive the card.
  ClosingCard(std::vector<MixerElementInfo> elements, int& closed) : TableCard(std::move(elements)), closed_(closed) {}
  ~ClosingCard() override { ++closed_; }

 private:
  int& closed_;
};

// Both callbacks do nothing. The reporter exists only so that a non-null one can be installed and
// its removal seen.
class NoReport : public DatabaseReporter {
 public:
  void StepFailed(DatabaseStep, std::string_view) override {}
  void FileUnusable(const std::string&) override {}
};

// SetDatabaseReporter returns the reporter it replaces. Setting null and then putting that one
// back reads the current reporter and leaves it in place.
DatabaseReporter* CurrentReporter() {
  DatabaseReporter* const current = SetDatabaseReporter(nullptr);
  SetDatabaseReporter(current);
  return current;
}

// The values a member slot starts with: empty strings and zero numbers.
bool AtStart(const MeetingMemberSlot& slot) {
  return slot.number.empty() && slot.index == 0 && slot.answered == 0 && slot.state.empty() && slot.memberId.empty();
}

struct Record {
  const char* name;
  // The check that the value is truly changed after leave is in Leave, not here.
  std::function<void()> leave;  // a value the program does not start with
  std::function<bool()> atStart;
};

struct Floor {
  const char* name;
  void (*reset)();
  std::vector<Record> records;
};

class RunRecordsTest : public ::testing::Test {
 protected:
  // The reset runs before anything else, so records left by earlier tests do not count. The style
  // sheet is captured after it, so the skin's check compares against the unskinned sheet.
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    ResetRunRecords();
    sheetAtStart_ = qApp->styleSheet();
  }
  // Resetting again keeps this test's changes from reaching later tests.
  void TearDown() override { ResetRunRecords(); }

  // The list is rebuilt on each call, because its lambdas capture this fixture and the database
  // path inside folder_.
  std::vector<Floor> Floors() {
    const std::string dbFile = folder_.filePath("db.s3db").toStdString();
    return {
        {"ground", &platform::ResetPlatformRecords,
         {
             {"the skin",
              [] { ASSERT_TRUE(platform::dsLoadSkin(qEnvironmentVariable("KIVOLA_SOURCE_DIR") + "/resources/Skin", 0)); },
              [this] { return platform::LoadedSkinFolder().isEmpty() && qApp->styleSheet() == sheetAtStart_; }},
             {"a running worker",
              [this] {
                // The worker polls abort every millisecond until the kReady bound. workerStopped_
                // is true only if it left because abort was set. A reset that merely waited for
                // the worker to finish would therefore fail the check.
                platform::Workers::Instance().Start([this](const std::atomic<bool>& abort) {
                  // Only a broken reset leaves it to its bound.
                  const auto bound = std::chrono::steady_clock::now() + kivola::test::kReady;
                  while (!abort && std::chrono::steady_clock::now() < bound) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
                  workerStopped_ = abort.load();
                });
              },
              [this] { return platform::Workers::Instance().Running() == 0 && workerStopped_; }},
         }},
        {"session", &ResetSessionRecords,
         {
             {"the session record",
              [] {
                g_session.loginName = "alice";
                g_session.accountId = 3;
                g_session.registered = true;
                g_session.adItems[2] = "ad";
              },
              [] {
                return g_session.loginName.empty() && g_session.accountId == -1 && !g_session.registered &&
                       g_session.adItems[2].empty();
              }},
             {"the saved logins", [] { g_savedLogins.push_back({"alice", "1", "pw", "1", "1", "1"}); },
              [] { return g_savedLogins.empty(); }},
             {"the database", [dbFile] { ASSERT_TRUE(g_db.Open(dbFile)); }, [] { return !g_db.IsOpen(); }},
             {"the address table", [] { ASSERT_TRUE(g_memDb.Open(":memory:")); }, [] { return !g_memDb.IsOpen(); }},
             {"the database reporter", [this] { SetDatabaseReporter(&reporter_); },
              [] { return CurrentReporter() == nullptr; }},
             {"the SIP agent",
              [this] {
                auto engine = std::make_unique<FakeEngine>();
                // The hook marks the engine's destruction. The check then needs the engine shut
                // down, not only the agent pointer cleared.
                engine->whileDestroying = [this] { agentShutDown_ = true; };
                InstallSipEngine(std::move(engine));
                ASSERT_TRUE(StartSipStack(SipEvents::Instance()));
              },
              [this] { return SipAgent() == nullptr && agentShutDown_; }},
         }},
        {"user interface", &ResetWindowRecords,
         {
             {"the page registry", [this] { g_pages.info = &info_; }, [] { return g_pages.info == nullptr; }},
             {"the dial guards",
              [] { g_phoneDialGuard = g_duofangDialGuard = g_callbackDialGuard = g_meetmeCallGuard = true; },
              [] { return !g_phoneDialGuard && !g_duofangDialGuard && !g_callbackDialGuard && !g_meetmeCallGuard; }},
             {"the conference members",
              [] {
                ResetMemberRow(0);
                // Slot 2 is filled and slot 0 is reset. The check covers every slot, so the reset
                // must clear them all.
                g_meetingMembers[2] = {"8001", 2, 1, "[ 接 通 ]", "m2"};
              },
              [] { return std::all_of(g_meetingMembers.begin(), g_meetingMembers.end(), AtStart); }},
             {"the call-record rows and paging",
              [] {
                g_callRecordRows[1] = {"8001", 1, 1, "a.wav"};
                g_recordPageStart = 15;
                g_recordTotal = 16;
              },
              [] {
                return g_callRecordRows[1].callphone.empty() && g_callRecordRows[1].recordname.empty() &&
                       g_recordPageStart == 0 && g_recordTotal == 0;
              }},
             {"the address-book rows, paging and search",
              [] {
                g_addressRows[0] = {"8001", 0, "7", "Alice"};
                g_addressPageStart = 10;
                g_addressCount = 11;
                g_addressSearchText = "Al";
              },
              [] {
                return g_addressRows[0].phone.empty() && g_addressRows[0].id.empty() && g_addressPageStart == 0 &&
                       g_addressCount == 0 && g_addressSearchText.empty();
              }},
             {"the SMS draft",
              [] {
                g_smsRecipient = "13800000001";
                g_smsText = "hello";
              },
              [] { return g_smsRecipient.empty() && g_smsText.empty(); }},
             {"the sound-device table",
              [] {
                g_soundDevices = {{"card", kSoundDeviceInput | kSoundDeviceDefaultInput, 0}};
                g_soundDeviceCount = 1;
                g_defaultInputDevice = 0;
                g_defaultOutputDevice = 0;
              },
              [] {
                return g_soundDevices.empty() && g_soundDeviceCount == 0 && g_defaultInputDevice == -1 &&
                       g_defaultOutputDevice == -1;
              }},
             {"the mixer",
              [this] {
                // The mixer holds two cards. The reset must free the mixer and close both cards,
                // which shows as cardsClosed_ == 2.
                g_primaryMixer = SoundMixer_FromDevices(
                    std::make_unique<ClosingCard>(std::vector{TableCard::Capture("Capture")}, cardsClosed_),
                    std::make_unique<ClosingCard>(std::vector{TableCard::Playback("Master")}, cardsClosed_));
                ASSERT_TRUE(g_primaryMixer);
              },
              [this] { return !g_primaryMixer && cardsClosed_ == 2; }},
             {"the news address", [] { g_newsUrl.Set("http://service.example/softlogin.php?type=psad"); },
              [] { return g_newsUrl.Get().empty(); }},
         }},
    };
  }

  // Leaves every record of `floor` changed, and checks that it was.
  static void Leave(const Floor& floor) {
    for (const Record& record : floor.records) {
      SCOPED_TRACE(record.name);
      ASSERT_NO_FATAL_FAILURE(record.leave());
      // A record that leave did not change would pass the later check without any reset. So the
      // test stops here instead.
      ASSERT_FALSE(record.atStart()) << "the test did not change it";
    }
  }

  static void ExpectAtStart(const Floor& floor) {
    for (const Record& record : floor.records) EXPECT_TRUE(record.atStart()) << floor.name << ": " << record.name;
  }

  QTemporaryDir folder_;
  QString sheetAtStart_;
  // The worker thread writes this flag while the test thread reads it, hence atomic.
  std::atomic<bool> workerStopped_{false};
  bool agentShutDown_ = false;
  int cardsClosed_ = 0;
  NoReport reporter_;
  CInfo info_;
};

// Each floor is changed and then reset on its own, in turn. This shows each floor's reset covers
// all of that floor's records.
TEST_F(RunRecordsTest, EachFloorsResetPutsItsRecordsBackAsAtStart) {
  for (const Floor& floor : Floors()) {
    SCOPED_TRACE(floor.name);
    ASSERT_NO_FATAL_FAILURE(Leave(floor));
    floor.reset();
    ExpectAtStart(floor);
  }
}

// Every floor is changed first, then a single ResetRunRecords must restore them all.
TEST_F(RunRecordsTest, TheRunsResetPutsEveryFloorBackAndLeavesTheFilesAlone) {
  const std::vector<Floor> floors = Floors();
  for (const Floor& floor : floors) {
    SCOPED_TRACE(floor.name);
    ASSERT_NO_FATAL_FAILURE(Leave(floor));
  }
  // The database file exists because the session floor's leave opened it. Comparing its size
  // before and after shows the reset writes nothing to it.
  const QFileInfo dbFile(folder_.filePath("db.s3db"));
  ASSERT_TRUE(dbFile.exists());
  const qint64 size = dbFile.size();
  ResetRunRecords();
  for (const Floor& floor : floors) ExpectAtStart(floor);
  const QFileInfo after(folder_.filePath("db.s3db"));
  EXPECT_TRUE(after.exists());
  EXPECT_EQ(after.size(), size) << "a reset writes nothing";
}

}  // namespace
