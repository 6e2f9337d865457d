// Recordings joined and brought to the bridge's rate: the sound must come
// out as it went in (same pitch, same level, no image of the old rate, no
// break in the wave), and a file that cannot be written whole changes nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <numbers>

#include "sip/recording_join.h"
#include "sip/resampler.h"
#include "sip/wav_file.h"
#include "tests/support/private_pulse.h"
#include "tests/support/wav_reader.h"

namespace {

std::vector<std::int16_t> Tone(int rate, double hz, double seconds, double amplitude = 0.5, double phase = 0) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(
        std::lround(32767 * amplitude * std::sin(phase + 2 * std::numbers::pi * hz * i / rate)));
  }
  return samples;
}

// The largest difference from the ideal tone, as a share of full scale, away
// from the two ends (where the filter meets silence).
double WorstError(const std::vector<std::int16_t>& samples, int rate, double hz, double amplitude) {
  const std::vector<std::int16_t> ideal = Tone(rate, hz, static_cast<double>(samples.size()) / rate, amplitude);
  double worst = 0;
  for (std::size_t i = rate / 100; i + rate / 100 < samples.size() && i < ideal.size(); ++i) {
    worst = std::max(worst, std::abs(samples[i] - ideal[i]) / 32768.0);
  }
  return worst;
}

TEST(Resampler, KeepsATonesPitchLevelAndWaveAcrossRates) {
  struct Case {
    int from;
    int to;
    double hz;
  };
  for (const Case& c : {Case{8000, 16000, 1000}, Case{8000, 16000, 3400}, Case{48000, 16000, 1000},
                        Case{44100, 16000, 440}, Case{16000, 16000, 1000}, Case{32000, 16000, 2500}}) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " at " + std::to_string(c.hz));
    const std::vector<std::int16_t> in = Tone(c.from, c.hz, 1.0);
    const std::vector<std::int16_t> out = sip::Resample(in, c.from, c.to);
    EXPECT_EQ(out.size(), in.size() * static_cast<std::size_t>(c.to) / static_cast<std::size_t>(c.from));
    EXPECT_NEAR(ToneAmplitude(out, c.to, c.hz), 0.5, 0.01);
    EXPECT_LT(WorstError(out, c.to, c.hz, 0.5), 0.01) << "the wave follows the ideal tone sample by sample";
  }
}

TEST(Resampler, LeavesNoImageOfTheLowerRateAndNothingAboveTheNewOne) {
  // Up: 8 kHz holds nothing above 4 kHz, so a 1 kHz tone must not mirror at 7 kHz.
  const std::vector<std::int16_t> up = sip::Resample(Tone(8000, 1000, 1.0), 8000, 16000);
  EXPECT_LT(ToneAmplitude(up, 16000, 7000), 0.001);
  // Down: a 7 kHz tone stays, a 10 kHz one cannot exist at 16 kHz and must
  // not fold back to 6 kHz.
  const std::vector<std::int16_t> kept = sip::Resample(Tone(48000, 7000, 1.0), 48000, 16000);
  EXPECT_NEAR(ToneAmplitude(kept, 16000, 7000), 0.5, 0.02);
  const std::vector<std::int16_t> folded = sip::Resample(Tone(48000, 10000, 1.0), 48000, 16000);
  EXPECT_LT(ToneAmplitude(folded, 16000, 6000), 0.005);
}

TEST(Resampler, PiecesOfAnySizeGiveTheSameSoundAsTheWhole) {
  const std::vector<std::int16_t> in = Tone(8000, 1234, 0.7);
  const std::vector<std::int16_t> whole = sip::Resample(in, 8000, 16000);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{160}, std::size_t{4000}}) {
    SCOPED_TRACE(piece);
    sip::Resampler resampler(8000, 16000);
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < in.size(); at += piece) {
      resampler.Push(in.data() + at, std::min(piece, in.size() - at), &out);
    }
    resampler.Finish(&out);
    EXPECT_EQ(out, whole);
  }
}

// What the engine's conference recorder leaves: the header's 44 bytes never
// written, then the samples.
void WriteUnwrittenHeaderPiece(const std::string& path, const std::vector<std::int16_t>& samples) {
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(44, '\0'));
  file.write(reinterpret_cast<const char*>(samples.data()), static_cast<qint64>(samples.size() * 2));
}

class RecordingJoin : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return folder_.filePath(name).toStdString(); }
  QStringList Files() const {
    return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }
  QTemporaryDir folder_;
};

TEST_F(RecordingJoin, ThePiecesFollowEachOtherAtTheNewRateAndOnlyTheRecordingStays) {
  const std::string path = Path("call.wav");
  const std::string conference = sip::RecordingPiecePath(path, "conference.wav");
  ASSERT_TRUE(sip::WriteMonoWav(path, 8000, Tone(8000, 440, 1.0)));
  WriteUnwrittenHeaderPiece(conference, Tone(16000, 660, 2.0));
  ASSERT_TRUE(sip::JoinRecording(path, {{path}, {conference, 16000}}, 16000));

  const WavContent wav = ReadWavFile(QString::fromStdString(path));
  ASSERT_TRUE(wav.valid);
  EXPECT_EQ(wav.rate, 16000);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_TRUE(wav.riffSizeMatches);
  ASSERT_EQ(wav.samples.size(), 48000u);
  const std::vector<std::int16_t> first(wav.samples.begin() + 1600, wav.samples.begin() + 14400);
  const std::vector<std::int16_t> second(wav.samples.begin() + 17600, wav.samples.end() - 1600);
  EXPECT_NEAR(ToneAmplitude(first, 16000, 440), 0.5, 0.01);
  EXPECT_LT(ToneAmplitude(first, 16000, 660), 0.005);
  EXPECT_NEAR(ToneAmplitude(second, 16000, 660), 0.5, 0.01);
  EXPECT_LT(ToneAmplitude(second, 16000, 440), 0.005);
  EXPECT_EQ(Files(), QStringList{"call.wav"});
}

// A call that ended right after its join: the conference's piece holds
// nothing readable yet, and the call's own part is the whole recording.
TEST_F(RecordingJoin, AConferencePieceWithNothingReadableAddsNothing) {
  for (const QByteArray& piece : {QByteArray(), QByteArray(10, '\0')}) {
    SCOPED_TRACE(piece.size());
    const std::string path = Path("call.wav");
    const std::string conference = sip::RecordingPiecePath(path, "conference.wav");
    ASSERT_TRUE(sip::WriteMonoWav(path, 8000, Tone(8000, 440, 1.0)));
    QFile file(QString::fromStdString(conference));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(piece);
    file.close();
    ASSERT_TRUE(sip::JoinRecording(path, {{path}, {conference, 16000}}, 16000));
    const WavContent wav = ReadWavFile(QString::fromStdString(path));
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, 16000);
    EXPECT_EQ(wav.samples.size(), 16000u);
    EXPECT_NEAR(ToneAmplitude({wav.samples.begin() + 1600, wav.samples.end() - 1600}, 16000, 440), 0.5, 0.01);
    EXPECT_EQ(Files(), QStringList{"call.wav"});
  }
}

TEST_F(RecordingJoin, ARecordingAtTheRightRateInOnePieceIsLeftAlone) {
  const std::string path = Path("call.wav");
  ASSERT_TRUE(sip::WriteMonoWav(path, 16000, Tone(16000, 440, 0.5)));
  const QByteArray before = [&] {
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  EXPECT_FALSE(sip::JoinRecording(path, {{path}}, 16000));
  QFile after(QString::fromStdString(path));
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
}

TEST_F(RecordingJoin, AJoinThatCannotBeWrittenLeavesTheRecordingAsItWas) {
  const std::string path = Path("call.wav");
  const std::string conference = sip::RecordingPiecePath(path, "conference.wav");
  ASSERT_TRUE(sip::WriteMonoWav(path, 8000, Tone(8000, 440, 1.0)));
  ASSERT_TRUE(sip::WriteMonoWav(conference, 16000, Tone(16000, 660, 1.0)));
  const QByteArray before = [&] {
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // No file may grow past what the recording holds now: the joined one,
  // twice as long, cannot be written.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = static_cast<rlim_t>(before.size());
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool joined = sip::JoinRecording(path, {{path}, {conference}}, 16000);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(joined);
  QFile after(QString::fromStdString(path));
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before) << "the recording the program names is whole";
  EXPECT_EQ(Files(), QStringList{"call.wav"}) << "no half-written file stays";
}

TEST(WavFile, ARecordingWhoseHeaderClaimsMoreThanItHoldsIsNotWhole) {
  QTemporaryDir folder;
  const std::string path = folder.filePath("call.wav").toStdString();
  ASSERT_TRUE(sip::WriteMonoWav(path, 8000, Tone(8000, 440, 0.5)));
  EXPECT_TRUE(sip::IsWholeRecording(path));
  // What a full disk leaves: the header counts every sample, the file ends early.
  ASSERT_TRUE(QFile::resize(QString::fromStdString(path), 4096));
  EXPECT_TRUE(sip::IsWavFile(path)) << "it still looks like a recording";
  EXPECT_FALSE(sip::IsWholeRecording(path));
  EXPECT_FALSE(sip::IsWholeRecording(folder.filePath("missing.wav").toStdString()));
}

// A recording kept as the engine left it: its sizes come to count what it
// holds, in whole samples, and its sound stays as it was.
TEST(WavFile, AHeaderIsMatchedToTheSamplesTheFileHolds) {
  struct Case {
    const char* what;
    int dataMore;         // bytes the data size claims beyond the samples
    int riffMore;         // bytes the RIFF size claims beyond the file
    QByteArray trailing;  // bytes after the whole samples
  };
  // The engine's recorder writes both sizes as if its header were samples.
  for (const Case& c :
       {Case{"the engine's header, counting itself", 44, 40, {}}, Case{"an odd last byte", 1, 0, QByteArray(1, '\x7f')},
        Case{"a header that holds together", 0, 0, {}}}) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    const QString path = folder.filePath("call.wav");
    const std::vector<std::int16_t> tone = Tone(8000, 440, 0.5);
    ASSERT_TRUE(sip::WriteMonoWav(path.toStdString(), 8000, tone));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size());
    file.write(c.trailing);
    const auto writeSize = [&file](qint64 at, qint64 value) {
      QByteArray size(4, '\0');
      for (int i = 0; i < 4; ++i) size[i] = static_cast<char>(value >> (8 * i));
      file.seek(at);
      file.write(size);
    };
    writeSize(4, file.size() - 8 + c.riffMore);
    writeSize(40, static_cast<qint64>(tone.size() * 2) + c.dataMore);
    file.close();
    const QByteArray before = [&] {
      QFile f(path);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();

    EXPECT_TRUE(sip::MatchHeaderToSamples(path.toStdString()));
    const WavContent wav = ReadWavFile(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_TRUE(wav.riffSizeMatches);
    EXPECT_EQ(wav.dataBytes, tone.size() * 2);
    EXPECT_EQ(QFileInfo(path).size(), static_cast<qint64>(44 + tone.size() * 2));
    EXPECT_EQ(wav.samples, tone);
    EXPECT_TRUE(sip::IsWholeRecording(path.toStdString()));
    if (c.dataMore == 0) {
      QFile after(path);
      ASSERT_TRUE(after.open(QIODevice::ReadOnly));
      EXPECT_EQ(after.readAll(), before) << "left as it was";
    }
  }
  QTemporaryDir folder;
  const QString other = folder.filePath("other.wav");
  QFile file(other);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a recording");
  file.close();
  EXPECT_FALSE(sip::MatchHeaderToSamples(other.toStdString()));
  EXPECT_EQ(QFileInfo(other).size(), 15);
}

TEST(WavFile, AFileWithoutItsHeaderReadsOnlyWhereItsRateIsKnown) {
  QTemporaryDir folder;
  const std::string path = folder.filePath("piece").toStdString();
  WriteUnwrittenHeaderPiece(path, Tone(16000, 660, 0.25));
  EXPECT_FALSE(sip::ReadWavLayout(path)) << "no header, no format";
  const auto layout = sip::ReadWavLayout(path, 16000);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->rate, 16000);
  EXPECT_EQ(layout->dataOffset, 44u);
  EXPECT_EQ(layout->dataBytes, 8000u);
  sip::WavReader reader(path, 16000);
  EXPECT_EQ(reader.Read(100000), Tone(16000, 660, 0.25));
  // Anything else is no recording at all.
  QFile other(QString::fromStdString(path));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("not a recording, not zeros either, and long enough to hold a header");
  other.close();
  EXPECT_FALSE(sip::ReadWavLayout(path, 16000));
}

}  // namespace
