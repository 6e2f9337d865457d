// The recorder as the program uses it: created inside the CALLING report of
// MakeCall, connected to the call's slot and to the sound device when the
// media runs, destroyed at the end; the file must be a mono PCM WAV holding
// the far end and the local microphone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "sip/wav_file.h"
#include "tests/sip/engine_probe.h"
#include "tests/sip/engine_test_support.h"
#include "tests/sip/sipp_peer.h"
#include "tests/support/ready_bound.h"
#include "tests/support/small_folder.h"
#include "tests/support/wav_reader.h"

using kivola::test::kReadyMs;

namespace siptest {
namespace {

using sip::CallState;

std::string WriteTone(const QTemporaryDir& dir) {
  std::vector<int16_t> tone(16000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 8000.0));
  const std::string path = dir.filePath("tone.wav").toStdString();
  EXPECT_TRUE(sip::WriteMonoWav(path, 8000, tone));
  return path;
}

TEST(EngineRecorder, RecordsFarEndAndMicrophoneAsMonoPcm) {
  QTemporaryDir folder;
  struct Case {
    const char* what;
    const char* scenario;  // the far end talks in uas_answer, is quiet in uas_answer_quiet
    bool microphoneTone;
  };
  for (const Case& c : {Case{"far end", "uas_answer.xml", false}, Case{"microphone", "uas_answer_quiet.xml", true}}) {
    SCOPED_TRACE(c.what);
    sip::EngineConfig config = TestConfig();
    if (c.microphoneTone) config.fileModeMicrophone = WriteTone(folder);
    const QString path = folder.filePath(QString("call-%1.wav").arg(c.what));
    SippPeer peer(c.scenario, "", 1);
    ASSERT_TRUE(peer.started());
    EngineProbe probe;
    EngineUnderTest engine(&probe, config);
    int recorder = -1;
    int port = -1;
    // The program's call callbacks, cut down to the recording.
    probe.onState = [&](int, const sip::CallInfo& info) {
      if (info.state == CallState::Calling) {
        ASSERT_EQ(engine->RecorderCreate(path.toStdString(), &recorder), 0);
        port = engine->RecorderConfPort(recorder);
      } else if (info.state == CallState::Disconnected && recorder >= 0) {
        EXPECT_EQ(engine->RecorderDestroy(recorder), 0);
        recorder = -1;
      }
    };
    probe.onMedia = [&](int, const sip::CallInfo& info) {
      if (info.mediaStatus != sip::MediaStatus::Active || recorder < 0) return;
      EXPECT_EQ(engine->ConfConnect(info.confSlot, port), 0);
      EXPECT_EQ(engine->ConfConnect(0, port), 0);
      EXPECT_EQ(engine->ConfConnect(info.confSlot, 0), 0);
      EXPECT_EQ(engine->ConfConnect(0, info.confSlot), 0);
    };
    int callId = -1;
    ASSERT_EQ(engine->MakeCall(engine.localAccount(), "sip:1001@" + peer.address(), &callId), 0);
    ASSERT_TRUE(PumpUntil([&] { return probe.HasState(callId, CallState::Disconnected); }, 15000));
    EXPECT_TRUE(peer.WaitForSuccess(kReadyMs)) << peer.Errors();
    // The call recorded at the codec's 8 kHz; the file reaches the bridge's
    // rate once the engine has rewritten it.
    EXPECT_TRUE(PumpUntil([&] { return ReadWavFile(path).rate == 16000; }, kReadyMs));

    const WavContent wav = ReadWavFile(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_GE(wav.rate, 8000);
    EXPECT_EQ(wav.rate, 16000);
    EXPECT_TRUE(wav.riffSizeMatches);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).filter(".wav.").size(), 0)
        << "no piece of it stays";
    EXPECT_GT(wav.samples.size(), static_cast<size_t>(wav.rate / 2));  // the call talked for 1.5 s
    EXPECT_GT(wav.Peak(), 1000);
  }
}

TEST(EngineRecorder, MissingFolderFailsAndCreatesNothing) {
  QTemporaryDir folder;
  EngineProbe probe;
  EngineUnderTest engine(&probe);
  int recorder = 5;
  const QString path = folder.filePath("missing/call.wav");
  EXPECT_NE(engine->RecorderCreate(path.toStdString(), &recorder), 0);
  EXPECT_EQ(recorder, -1);
  EXPECT_FALSE(QDir(folder.filePath("missing")).exists());
  EXPECT_EQ(engine->RecorderConfPort(recorder), -1);
}

TEST(EngineRecorder, AFullDiskFailsAndLeavesNoFile) {
  QTemporaryDir folder;
  EngineProbe probe;
  EngineUnderTest engine(&probe);
  const std::string path = folder.filePath("call.wav").toStdString();
  // A file size limit of nothing stands in for a full disk: the file can be
  // made, its bytes are refused.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit full = saved;
  full.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  int recorder = 5;
  const int result = engine->RecorderCreate(path, &recorder);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(result, 0);
  EXPECT_EQ(recorder, -1);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "no empty file stays";
  EXPECT_FALSE(sip::IsWavFile(path));
}

// One call to `peer` recorded into `path` as the call callbacks do: the
// recorder made in its CALLING report, destroyed at its end.
struct RecordedCall {
  int recorder = -1;
  int destroyed = -1;  // what destroying the recorder returned
};

void RecordOneCall(EngineUnderTest& engine, EngineProbe& probe, const SippPeer& peer, const std::string& path,
                   RecordedCall* recorded) {
  probe.onState = [&engine, path, recorded](int, const sip::CallInfo& info) {
    if (info.state == CallState::Calling) {
      ASSERT_EQ(engine->RecorderCreate(path, &recorded->recorder), 0) << "an empty recording fits";
    } else if (info.state == CallState::Disconnected && recorded->recorder >= 0) {
      recorded->destroyed = engine->RecorderDestroy(recorded->recorder);
    }
  };
  int callId = -1;
  ASSERT_EQ(engine->MakeCall(engine.localAccount(), "sip:1001@" + peer.address(), &callId), 0);
  ASSERT_TRUE(PumpUntil([&] { return probe.HasState(callId, CallState::Disconnected); }, kReadyMs));
}

// A disk that fills while the call talks: the engine says so and the
// recorder's end says the file does not hold the recording.
TEST(EngineRecorder, AFolderThatFillsDuringTheCallFailsTheRecording) {
  QTemporaryDir work;
  SmallFolder small(work.filePath("small"), 12 * 1024);
  ASSERT_TRUE(small.Ready()) << small.LastError().toStdString();
  const std::string path = work.filePath("small/call.wav").toStdString();
  SippPeer peer("uas_answer.xml", "", 1);
  ASSERT_TRUE(peer.started());
  EngineProbe probe;
  EngineUnderTest engine(&probe);
  RecordedCall recorded;
  {
    const auto full = small.Hold();
    ASSERT_NO_FATAL_FAILURE(RecordOneCall(engine, probe, peer, path, &recorded));
  }
  EXPECT_TRUE(peer.WaitForSuccess(kReadyMs)) << peer.Errors();
  EXPECT_EQ(recorded.destroyed, sip::kRecordingFailed);
  for (const int failed : probe.failedRecorders)
    EXPECT_EQ(failed, recorded.recorder) << "only the recorder that failed";
  EXPECT_LE(probe.failedRecorders.size(), 1u) << "said once";
  EXPECT_FALSE(sip::IsWholeRecording(path)) << "what the disk kept is cut short";
}

// The disk has room for the call's own recording at the codec's rate but
// not for the copy at the bridge's rate written after the call: the call's
// own recording stays, and its header counts the samples it holds.
TEST(EngineRecorder, AJoinWithoutRoomKeepsTheCallsRecordingWithAHeaderThatMatchesIt) {
  QTemporaryDir work;
  // The call talks 1.5 s: some 24 KB at 8 kHz fit, twice as much beside them do not.
  SmallFolder small(work.filePath("small"), 40 * 1024);
  ASSERT_TRUE(small.Ready()) << small.LastError().toStdString();
  const QString path = work.filePath("small/call.wav");
  SippPeer peer("uas_answer.xml", "", 1);
  ASSERT_TRUE(peer.started());
  {
    const auto full = small.Hold();
    EngineProbe probe;
    EngineUnderTest engine(&probe);
    RecordedCall recorded;
    ASSERT_NO_FATAL_FAILURE(RecordOneCall(engine, probe, peer, path.toStdString(), &recorded));
    EXPECT_EQ(recorded.destroyed, 0) << "the call's own recording is whole";
    EXPECT_TRUE(probe.failedRecorders.empty());
    // The engine's end waits for the join it started.
  }
  EXPECT_TRUE(peer.WaitForSuccess(kReadyMs)) << peer.Errors();

  const WavContent wav = ReadWavFile(path);
  ASSERT_TRUE(wav.valid);
  EXPECT_EQ(wav.rate, 8000) << "the join had no room: the codec's rate stays";
  EXPECT_TRUE(wav.riffSizeMatches);
  EXPECT_EQ(wav.dataBytes, wav.samples.size() * 2) << "the data size counts the samples present, no more";
  EXPECT_EQ(wav.dataBytes + 44, QFileInfo(path).size()) << "nothing follows them";
  EXPECT_GT(wav.samples.size(), 8000u) << "the call talked 1.5 s";
  EXPECT_GT(wav.Peak(), 1000);
  EXPECT_EQ(QDir(work.filePath("small")).entryList(QDir::Files | QDir::Hidden), QStringList{"call.wav"})
      << "nothing of the join stays";
}

}  // namespace
}  // namespace siptest
