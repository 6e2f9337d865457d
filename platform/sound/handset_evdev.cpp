// The sound card module's libevdev part: the first input device under
// /dev/input that has a telephone's keys, and its events.
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/sound/sound_card_parts.h"

namespace platform::sound_card {
namespace {

// A handset needs the numeric 0 key plus a call or hang-up key; a plain keypad without either does
// not qualify.
bool LooksLikeHandset(libevdev* device) {
  return libevdev_has_event_code(device, EV_KEY, KEY_NUMERIC_0) &&
         (libevdev_has_event_code(device, EV_KEY, KEY_PHONE) ||
          libevdev_has_event_code(device, EV_KEY, KEY_HANGUP_PHONE));
}

// Owns both the descriptor and the libevdev handle from construction; the destructor frees the
// handle before closing the descriptor it reads from.
class EvdevDevice final : public InputDevice {
 public:
  EvdevDevice(int fd, libevdev* device) : fd_(fd), device_(device) {}
  ~EvdevDevice() override {
    libevdev_free(device_);
    close(fd_);
  }
  EvdevDevice(const EvdevDevice&) = delete;
  EvdevDevice& operator=(const EvdevDevice&) = delete;

  int Descriptor() const override { return fd_; }
  std::string Name() const override { return libevdev_get_name(device_); }

  Read Next(input_event& event) override {
    for (;;) {
      const int status = libevdev_next_event(device_, LIBEVDEV_READ_FLAG_NORMAL, &event);
      if (status == LIBEVDEV_READ_STATUS_SUCCESS) return Read::Event;
      // What a resync after an overflow replays is no key pressed now.
      if (status == LIBEVDEV_READ_STATUS_SYNC) continue;
      // -EAGAIN means nothing waits now; every other negative status is taken as the device having
      // gone.
      return status == -EAGAIN ? Read::Empty : Read::Gone;
    }
  }

 private:
  const int fd_;
  libevdev* const device_;
};

// The event devices in their names' order.
std::vector<std::filesystem::path> EventDevices() {
  std::vector<std::filesystem::path> devices;
  std::error_code error;
  // The error_code overloads mean a missing or unreadable /dev/input ends the scan quietly with
  // what was found, rather than throwing.
  for (std::filesystem::directory_iterator entry("/dev/input", error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().starts_with("event")) devices.push_back(entry->path());
  }
  // Sorting compares whole paths, so event10 comes before event2.
  std::sort(devices.begin(), devices.end());
  return devices;
}

}  // namespace

std::unique_ptr<InputDevice> ModuleSoundCard::OpenHandsetDevice() {
  for (const std::filesystem::path& path : EventDevices()) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Devices that cannot be opened, for instance for lack of permission, are skipped.
    if (fd < 0) continue;
    libevdev* device = nullptr;
    // On a match the descriptor and handle pass to EvdevDevice; otherwise both are released before
    // the next device is tried.
    if (libevdev_new_from_fd(fd, &device) == 0 && LooksLikeHandset(device)) {
      return std::make_unique<EvdevDevice>(fd, device);
    }
    if (device) libevdev_free(device);
    close(fd);
  }
  return nullptr;
}

}  // namespace platform::sound_card
