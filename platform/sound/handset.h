// A USB telephone handset, read as a Linux input device: its key presses are
// reported as (kind, key) pairs in the handset's own codes, kind 11 for a
// key press. No handset is a normal case: Open then returns nullptr.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QSocketNotifier;
struct input_event;

namespace platform {

class InputDevice;

inline constexpr int kHandsetKeyEvent = 11;
inline constexpr int kHandsetHangUp = 19;
inline constexpr int kHandsetKey0 = 128;  // "1" to "9" follow as 129 to 137
inline constexpr int kHandsetKeyStar = 139;
inline constexpr int kHandsetKeyPound = 140;
inline constexpr int kHandsetClear = 143;
inline constexpr int kHandsetCall = 145;

// The handset's code of a Linux key, none for a key that is no handset key.
std::optional<int> HandsetKeyCode(unsigned linuxKey);

class Handset : public QObject {
  Q_OBJECT

 public:
  using KeyCallback = std::function<void(int kind, int key)>;

  // The first input device under /dev/input that has a telephone's keys,
  // found through the sound card's module.
  static std::unique_ptr<Handset> Open(KeyCallback onKey);
  // Reads input_event records from `fd` (a device, or a pipe in tests); the
  // handset owns the descriptor from here on.
  static std::unique_ptr<Handset> FromEventStream(int fd, KeyCallback onKey);
  ~Handset() override;

  std::string Name() const { return name_; }

 private:
  Handset(int fd, std::unique_ptr<InputDevice> device, KeyCallback onKey);
  void ReadEvents();
  void Deliver(const input_event& event);

  int fd_ = -1;                          // owned unless a device holds it
  std::unique_ptr<InputDevice> device_;  // a real device
  KeyCallback onKey_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::string name_;
};

using HandsetOpener = std::function<std::unique_ptr<Handset>(Handset::KeyCallback)>;
// Opens the handset through the installed opener, else Handset::Open.
std::unique_ptr<Handset> OpenHandset(Handset::KeyCallback onKey);
// Test seam: installs an opener (an event pipe) and returns the one before.
HandsetOpener SetHandsetOpener(HandsetOpener opener);

}  // namespace platform
