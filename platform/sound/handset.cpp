/*
 * Turns a USB handset's Linux key events into the handset's key codes and hands them to a
 * callback. A Handset reads either through a module InputDevice (Open, via the loaded sound card)
 * or straight from a descriptor as raw input_event records (FromEventStream). In both cases a
 * QSocketNotifier on the descriptor calls ReadEvents, which drains every waiting event into
 * Deliver, and Deliver keeps only key presses listed in kKeys. OpenHandset uses an installed
 * opener when there is one, else Handset::Open, and SetHandsetOpener swaps that opener.
 */
#include "platform/sound/handset.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <array>

#include "platform/sound/sound_card.h"
#include "platform/sound/sound_card_module.h"

namespace platform {
namespace {

// One row pairs a Linux key with a handset code; several Linux keys may share a code, e.g.
// KEY_CLOSE and KEY_HANGUP_PHONE both give kHandsetHangUp.
struct KeyMapping {
  unsigned linuxKey;
  int handsetKey;
};

// What a handset's keys are called by the input layer (the telephone page of
// USB HID), and the codes the softphone page acts on.
constexpr std::array<KeyMapping, 18> kKeys = {{
    {KEY_NUMERIC_0, kHandsetKey0},
    {KEY_NUMERIC_1, kHandsetKey0 + 1},
    {KEY_NUMERIC_2, kHandsetKey0 + 2},
    {KEY_NUMERIC_3, kHandsetKey0 + 3},
    {KEY_NUMERIC_4, kHandsetKey0 + 4},
    {KEY_NUMERIC_5, kHandsetKey0 + 5},
    {KEY_NUMERIC_6, kHandsetKey0 + 6},
    {KEY_NUMERIC_7, kHandsetKey0 + 7},
    {KEY_NUMERIC_8, kHandsetKey0 + 8},
    {KEY_NUMERIC_9, kHandsetKey0 + 9},
    {KEY_NUMERIC_STAR, kHandsetKeyStar},
    {KEY_NUMERIC_POUND, kHandsetKeyPound},
    {KEY_PHONE, kHandsetCall},
    {KEY_HANGUP_PHONE, kHandsetHangUp},
    {KEY_CLOSE, kHandsetHangUp},
    {KEY_CLEAR, kHandsetClear},
    {KEY_BACKSPACE, kHandsetClear},
    {KEY_DELETE, kHandsetClear},
}};

// An input_event value of 1 is a key going down; releases (0) and autorepeats (2) are dropped by
// Deliver.
constexpr int kKeyPressed = 1;

HandsetOpener& InstalledOpener() {
  static HandsetOpener opener;
  return opener;
}

}  // namespace

// A linear scan where the first match wins, e.g. KEY_NUMERIC_3 gives kHandsetKey0 + 3 = 131; an
// unlisted key gives none.
std::optional<int> HandsetKeyCode(unsigned linuxKey) {
  for (const KeyMapping& key : kKeys) {
    if (key.linuxKey == linuxKey) return key.handsetKey;
  }
  return std::nullopt;
}

Handset::Handset(int fd, std::unique_ptr<InputDevice> device, KeyCallback onKey)
    : fd_(fd), device_(std::move(device)), onKey_(std::move(onKey)) {
  if (device_) name_ = device_->Name();
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ReadEvents(); });
}

Handset::~Handset() {
  // The notifier goes first so it never watches a closed descriptor; a device-backed handset
  // leaves closing to the device, destroyed after this body.
  notifier_.reset();
  if (!device_ && fd_ >= 0) close(fd_);
}

std::unique_ptr<Handset> Handset::Open(KeyCallback onKey) {
  SoundCard* const card = LoadedSoundCard();
  std::unique_ptr<InputDevice> device = card ? card->OpenHandsetDevice() : nullptr;
  if (!device) return nullptr;
  const int fd = device->Descriptor();
  return std::unique_ptr<Handset>(new Handset(fd, std::move(device), std::move(onKey)));
}

std::unique_ptr<Handset> Handset::FromEventStream(int fd, KeyCallback onKey) {
  if (fd < 0) return nullptr;
  // Non-blocking, so the read loop in ReadEvents ends on EAGAIN once the stream is drained instead
  // of waiting for more input.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<Handset>(new Handset(fd, nullptr, std::move(onKey)));
}

void Handset::ReadEvents() {
  // The device reports Event until nothing waits (Empty) or it vanished (Gone); Gone stops the
  // notifier from firing again.
  if (device_) {
    input_event event{};
    InputDevice::Read read = InputDevice::Read::Event;
    while ((read = device_->Next(event)) == InputDevice::Read::Event) Deliver(event);
    if (read == InputDevice::Read::Gone) notifier_->setEnabled(false);  // the handset went away
    return;
  }
  input_event event{};
  while (true) {
    const ssize_t got = read(fd_, &event, sizeof event);
    if (got == static_cast<ssize_t>(sizeof event)) {
      Deliver(event);
      continue;
    }
    // End of stream or a real error disables the notifier for good; EAGAIN keeps it watching, and
    // EINTR retries the read.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) notifier_->setEnabled(false);
    if (got < 0 && errno == EINTR) continue;
    return;
  }
}

void Handset::Deliver(const input_event& event) {
  // Only key-down events pass; releases, repeats and non-key records such as EV_SYN are ignored.
  if (event.type != EV_KEY || event.value != kKeyPressed) return;
  const std::optional<int> key = HandsetKeyCode(event.code);
  if (key && onKey_) onKey_(kHandsetKeyEvent, *key);
}

std::unique_ptr<Handset> OpenHandset(Handset::KeyCallback onKey) {
  // An installed opener replaces Handset::Open entirely, even when it returns nullptr.
  if (const HandsetOpener& opener = InstalledOpener()) return opener(std::move(onKey));
  return Handset::Open(std::move(onKey));
}

HandsetOpener SetHandsetOpener(HandsetOpener opener) {
  // Installing an empty function puts OpenHandset back on Handset::Open.
  HandsetOpener previous = std::move(InstalledOpener());
  InstalledOpener() = std::move(opener);
  return previous;
}

}  // namespace platform
