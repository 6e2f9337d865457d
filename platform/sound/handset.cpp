#include "platform/sound/handset.h"

#include <QDir>
#include <QSocketNotifier>

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

#include <array>

namespace platform {
namespace {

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

constexpr int kKeyPressed = 1;

HandsetOpener& InstalledOpener() {
  static HandsetOpener opener;
  return opener;
}

bool LooksLikeHandset(libevdev* device) {
  return libevdev_has_event_code(device, EV_KEY, KEY_NUMERIC_0) &&
         (libevdev_has_event_code(device, EV_KEY, KEY_PHONE) ||
          libevdev_has_event_code(device, EV_KEY, KEY_HANGUP_PHONE));
}

}  // namespace

std::optional<int> HandsetKeyCode(unsigned linuxKey) {
  for (const KeyMapping& key : kKeys) {
    if (key.linuxKey == linuxKey) return key.handsetKey;
  }
  return std::nullopt;
}

Handset::Handset(int fd, void* device, KeyCallback onKey) : fd_(fd), device_(device), onKey_(std::move(onKey)) {
  if (device_) name_ = libevdev_get_name(static_cast<libevdev*>(device_));
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ReadEvents(); });
}

Handset::~Handset() {
  notifier_.reset();
  if (device_) libevdev_free(static_cast<libevdev*>(device_));
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<Handset> Handset::Open(KeyCallback onKey) {
  const QDir folder(QStringLiteral("/dev/input"));
  for (const QString& entry : folder.entryList({QStringLiteral("event*")}, QDir::System, QDir::Name)) {
    const int fd = open(folder.filePath(entry).toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    libevdev* device = nullptr;
    if (libevdev_new_from_fd(fd, &device) == 0 && LooksLikeHandset(device)) {
      return std::unique_ptr<Handset>(new Handset(fd, device, std::move(onKey)));
    }
    if (device) libevdev_free(device);
    close(fd);
  }
  return nullptr;
}

std::unique_ptr<Handset> Handset::FromEventStream(int fd, KeyCallback onKey) {
  if (fd < 0) return nullptr;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<Handset>(new Handset(fd, nullptr, std::move(onKey)));
}

void Handset::ReadEvents() {
  if (auto* device = static_cast<libevdev*>(device_)) {
    input_event event{};
    int status = 0;
    while ((status = libevdev_next_event(device, LIBEVDEV_READ_FLAG_NORMAL, &event)) >= 0) {
      if (status == LIBEVDEV_READ_STATUS_SUCCESS) Deliver(event);
    }
    if (status != -EAGAIN) notifier_->setEnabled(false);  // the handset went away
    return;
  }
  input_event event{};
  while (true) {
    const ssize_t got = read(fd_, &event, sizeof event);
    if (got == static_cast<ssize_t>(sizeof event)) {
      Deliver(event);
      continue;
    }
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) notifier_->setEnabled(false);
    if (got < 0 && errno == EINTR) continue;
    return;
  }
}

void Handset::Deliver(const input_event& event) {
  if (event.type != EV_KEY || event.value != kKeyPressed) return;
  const std::optional<int> key = HandsetKeyCode(event.code);
  if (key && onKey_) onKey_(kHandsetKeyEvent, *key);
}

std::unique_ptr<Handset> OpenHandset(Handset::KeyCallback onKey) {
  if (const HandsetOpener& opener = InstalledOpener()) return opener(std::move(onKey));
  return Handset::Open(std::move(onKey));
}

HandsetOpener SetHandsetOpener(HandsetOpener opener) {
  HandsetOpener previous = std::move(InstalledOpener());
  InstalledOpener() = std::move(opener);
  return previous;
}

}  // namespace platform
