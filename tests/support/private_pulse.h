// A sound card for tests that need one: a private PulseAudio on a socket of
// the test's own, with a null sink "speaker" as the speaker and, as the
// microphone, a source "microphone" that hears whatever is played into a
// second null sink "micfeed". Start() points this process at it (PULSE_SERVER),
// so start it before anything in the process opens a sound device.
//
//   PrivatePulse pulse;
//   ASSERT_TRUE(pulse.Start()) << pulse.LastError();
//   auto talking = pulse.PlayIntoMicrophone(1000, 10);   // a 1 kHz voice
//   auto heard = pulse.RecordSpeaker();                  // ... later: heard->Stop()
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/tone_analysis.h"

class PrivatePulse {
 public:
  PrivatePulse() = default;
  ~PrivatePulse();
  PrivatePulse(const PrivatePulse&) = delete;
  PrivatePulse& operator=(const PrivatePulse&) = delete;

  bool Start();
  QString LastError() const { return error_; }
  QString Server() const;  // "unix:<socket>"

  // Volumes as the server holds them, in its raw units (65536 is 100 %), of
  // the first channel; -1 when they cannot be read.
  int SinkVolume(const QString& sink = QStringLiteral("speaker")) const;
  int SourceVolume(const QString& source = QStringLiteral("microphone")) const;
  bool SetSinkVolume(int raw, const QString& sink = QStringLiteral("speaker")) const;
  bool SetSourceVolume(int raw, const QString& source = QStringLiteral("microphone")) const;

  // Lets the microphone hear the speaker as a room does: `latencyMs` later
  // and `gainDb` weaker, an echo. The room stays as long as the object.
  class Room {
   public:
    Room(const PrivatePulse& pulse, QString module) : pulse_(pulse), module_(std::move(module)) {}
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

   private:
    const PrivatePulse& pulse_;
    QString module_;
  };
  std::unique_ptr<Room> LoopSpeakerIntoMicrophone(int latencyMs, double gainDb);

  // A tone played into the microphone in real time until the process ends:
  // spoken in syllables, as a voice is, or held steady.
  enum class Voice { Syllables, Steady };
  std::unique_ptr<QProcess> PlayIntoMicrophone(int hz, int seconds, Voice voice = Voice::Syllables);
  // Any sound, 16-bit at 8 kHz, likewise; `name` tells one from another.
  std::unique_ptr<QProcess> PlayIntoMicrophone(const std::vector<std::int16_t>& sound, const QString& name);
  // A steady tone played straight to the speaker by the sound server's own
  // player: what a clean sound path delivers, to measure against.
  std::unique_ptr<QProcess> PlayIntoSpeaker(int hz, int seconds);

  // What the speaker plays from now on, mono 16-bit at `rate`.
  class Recording {
   public:
    explicit Recording(std::unique_ptr<QProcess> process) : process_(std::move(process)) {}
    ~Recording();
    // The samples so far; the recording goes on.
    std::vector<std::int16_t> Samples();
    // Takes what arrived, for callers without an event loop: call it at
    // least every few seconds, or the sound server drops what waits.
    void Collect(int waitMs);
    // The samples taken so far.
    std::size_t Count() const { return static_cast<std::size_t>(bytes_.size()) / 2; }

   private:
    std::unique_ptr<QProcess> process_;
    QByteArray bytes_;
  };
  std::unique_ptr<Recording> RecordSpeaker(int rate = 8000);
  // What the microphone gives, the same way.
  std::unique_ptr<Recording> RecordMicrophone(int rate = 8000);

 private:
  QString Run(const QStringList& arguments, bool* ok = nullptr) const;
  std::unique_ptr<QProcess> Play(const QString& sink, const QString& name, const QByteArray& wav);
  std::unique_ptr<Recording> Record(const QString& source, int rate);
  QProcessEnvironment ClientEnvironment() const;

  QTemporaryDir folder_;
  std::unique_ptr<QProcess> daemon_;
  QString error_;
};

// One sound server for a whole test program: every sound device of the
// process (PortAudio, ALSA, the engine) must see it from the start, so it is
// started before the first test.
//   const auto* const kPulse = ::testing::AddGlobalTestEnvironment(new PulseEnvironment);
class PulseEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  static PrivatePulse* Pulse();  // nullptr when it did not start
};
