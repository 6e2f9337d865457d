// The engine's own conversions and the log filter, without a core.
#include <gtest/gtest.h>

#include <cmath>

#include "sip/log_filter.h"
#include "sip/sip_text.h"
#include "tests/sip/engine_test_support.h"

namespace {

// The meter clamps at both ends: -120 dBm0 and anything lower, and also NaN, give 0, while 0 dBm0
// and anything louder give 255.
TEST(SipText, LevelsFromDbm0CoverTheMeterScale) {
  EXPECT_EQ(sip::LevelFromDbm0(-120.0f), 0u);
  EXPECT_EQ(sip::LevelFromDbm0(-500.0f), 0u);
  EXPECT_EQ(sip::LevelFromDbm0(std::nanf("")), 0u);
  EXPECT_EQ(sip::LevelFromDbm0(0.0f), 255u);
  EXPECT_EQ(sip::LevelFromDbm0(6.0f), 255u);
  // Quiet speech still moves the meter, and louder is never lower.
  EXPECT_GT(sip::LevelFromDbm0(-40.0f), 40u);
  // The sweep runs from -119 to 0 dBm0 in 1 dB steps, with each level compared to the one before
  // it; starting from 0 makes the first comparison always hold.
  unsigned previous = 0;
  for (float dbm0 = -119.0f; dbm0 <= 0.0f; dbm0 += 1.0f) {
    EXPECT_GE(sip::LevelFromDbm0(dbm0), previous);
    previous = sip::LevelFromDbm0(dbm0);
  }
}

// The display name is quoted only when it is non-empty, and a port of 0 leaves the port out of the
// URI.
TEST(SipText, RemoteInfoLooksLikeTheProgramExpects) {
  EXPECT_EQ(sip::RemoteInfoText("Alice", "sip:1001@127.0.0.1"), "\"Alice\" <sip:1001@127.0.0.1>");
  EXPECT_EQ(sip::RemoteInfoText("", "sip:1001@127.0.0.1"), "<sip:1001@127.0.0.1>");
  EXPECT_EQ(sip::SipUriText("tovrelbox", "10.0.0.1", 0), "sip:tovrelbox@10.0.0.1");
  EXPECT_EQ(sip::SipUriText("tovrelbox", "10.0.0.1", 5070), "sip:tovrelbox@10.0.0.1:5070");
}

TEST(SipText, CodecIds) {
  struct Case {
    const char* id;
    bool ok;
    const char* name;
    int rate;
  };
  // The accepted form is "name/rate", optionally followed by a channel count. A missing rate, an
  // empty name, a non-numeric rate or an empty rate all fail, and name and rate are checked only
  // on success.
  for (const Case& c :
       {Case{"PCMA/8000", true, "PCMA", 8000}, Case{"opus/48000/2", true, "opus", 48000}, Case{"PCMA", false, "", 0},
        Case{"/8000", false, "", 0}, Case{"PCMA/8k", false, "", 0}, Case{"PCMA/", false, "", 0}}) {
    SCOPED_TRACE(c.id);
    std::string name;
    int rate = 0;
    EXPECT_EQ(sip::ParseCodecId(c.id, &name, &rate), c.ok);
    if (c.ok) {
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(rate, c.rate);
    }
  }
}

TEST(LogFilter, DropsLinesThatCouldCarryBodiesOrCredentials) {
  // The predicate flags any line that contains the configured password, so the last case is
  // dropped only because of it.
  const auto secret = [](std::string_view line) { return line.find("hunter2") != std::string_view::npos; };
  struct Case {
    const char* line;
    bool kept;
  };
  for (const Case& c : {
           // Only the first line is kept. The others are dropped for SIP text, an Authorization
           // header, chat, a content type, or the word password.
           Case{"Cannot complete unregistration, giving up", true},
           Case{"MESSAGE sip:tovrelbox@h SIP/2.0\r\nContent-Length: 5", false},
           Case{"Authorization: Digest username=\"1001\"", false},
           Case{"Chat message [0x1] received", false},
           Case{"sending text/plain", false},
           Case{"auth info for 1001 has password", false},
           Case{"getuserinfo,1001,hunter2", false},
       }) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(sip::IsSafeLogLine(c.line, secret), c.kept);
  }
}

TEST(LogFilter, ByDefaultOnlyErrorsAUserCanActOnShowAndEachOnce) {
  sip::LogScreen screen;
  struct Case {
    const char* level;
    const char* line;
    bool shown;
  };
  // A default screen shows error and fatal lines once for each text, so the repeated bind error is
  // hidden. Some errors are hidden by their text, and warnings and lower levels are never shown.
  for (const Case& c : {
           Case{"error", "Cannot bind to port 5060", true},
           Case{"error", "Cannot bind to port 5060", false},
           Case{"fatal", "Out of memory", true},
           Case{"error", "Could not find a suitable soundcard with capabilities : 2", false},
           Case{"error", "MS2VideoMixer: cannot find endpoint requested for focus.", false},
           Case{"warning", "Not enough ref samples, using zeroes", false},
           Case{"warning", "MSAudioFlowController: dropped 2 samples", false},
           Case{"message", "Registration ok", false},
           Case{"debug", "iterate", false},
       }) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(screen.Pass(c.level, c.line), c.shown);
  }
}

// The engine tells of a recording's lost bytes only in its log: each such
// line counts, shown or not, and nothing else does.
TEST(LogFilter, EveryLineOfARecordingsFailedWriteIsCounted) {
  struct Case {
    const char* domain;
    const char* line;
    bool failure;
  };
  // The match needs both the mediastreamer domain and a write-failure text: the same text from
  // liblinphone does not count, and neither does the bctbx line.
  for (const Case& c : {Case{"mediastreamer", "async_writer_write(): No space left on device", true},
                        Case{"mediastreamer", "async_writer_write(): File too large", true},
                        Case{"mediastreamer", "Fail to write wav header.", true},
                        Case{"bctbx", "bctbx_file_write error No space left on device", false},
                        Case{"liblinphone", "async_writer_write(): No space left on device", false},
                        Case{"mediastreamer", "MSFileRec: recording into /tmp/a.wav", false}}) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(sip::IsRecordingWriteFailure(c.domain, c.line), c.failure);
  }
  // The guard puts the previous sink back when the test ends; the empty sink keeps these lines out
  // of the output.
  const siptest::LogSinkGuard restore;
  sip::LogGate::SetSink([](const std::string&) {});
  // The counter is shared across the whole process, so the test compares against the value before
  // these writes instead of against 0.
  const unsigned before = sip::LogGate::RecordingWriteFailures();
  for (int i = 0; i < 3; ++i)
    sip::LogGate::Write("mediastreamer", "error", "async_writer_write(): No space left on device");
  sip::LogGate::Write("mediastreamer", "error", "Cannot open sound device");
  EXPECT_EQ(sip::LogGate::RecordingWriteFailures(), before + 3) << "repeats count though the screen shows one";
}

TEST(LogFilter, TheFullLogShowsEveryLevelAndEveryRepeat) {
  // A screen made with true passes every level and every repeat, including the soundcard error
  // that the default screen hides.
  sip::LogScreen screen(true);
  for (const char* level : {"debug", "trace", "message", "warning", "error", "fatal"}) {
    EXPECT_TRUE(screen.Pass(level, "Not enough ref samples, using zeroes")) << level;
  }
  EXPECT_TRUE(screen.Pass("error", "Could not find a suitable soundcard with capabilities : 2"));
}

}  // namespace
