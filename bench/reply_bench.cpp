// Replies dispatched per second: through the pager callback with its sender
// check (no window open), and into a full set of open offscreen windows.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/address_import.h"
#include "app/reply_dispatcher.h"
#include "platform/message_box.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "session/session_state.h"
#include "tests/reply/stand_in_windows.h"

namespace {

// A mix of what the service sends in a working session.
const std::vector<std::string> kBodies = {
    "ping,120",
    "usermoney,12.3456",
    "callbackstats,13800000000,callanswer,9",
    "meetmestats,13900000000,progress,17",
    "userinfo,bob,12.3456,VIP,2030-01-01,(null),10.0.0.1,2026-12-01 10:00,2020-05-05,8",
    "adlink,t1|t2|t3|t4|t5|http://a/1|http://a/2|http://a/3|http://a/4|http://a/5",
    "softnomoney",
    "startcallback,starcall",
    "setbindphone,occupy",
    "unknownkeyword,1,2,3",
};

double RepliesPerSecond(const std::function<void(const std::string&)>& dispatch,
                        platform::RecordingSounds& sounds) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  long long replies = 0;
  std::chrono::duration<double> elapsed{};
  do {
    for (int round = 0; round < 100; ++round) {
      for (const std::string& body : kBodies) dispatch(body);
    }
    replies += 100 * static_cast<long long>(kBodies.size());
    sounds.played.clear();
    elapsed = Clock::now() - start;
  } while (elapsed.count() < 1.0);
  return static_cast<double>(replies) / elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  platform::RecordingSounds sounds;
  platform::RecordingMessageBoxes boxes;
  platform::RecordingUrlOpener browser;
  RecordingAddressImports imports;
  StandInWindows windows;

  g_session.serverHost = "10.0.0.5";
  g_session.channelFlag = "00";
  sip::PagerInfo message;
  message.from = "sip:tovrelbox@10.0.0.5:5060";
  message.viaAddresses = {"10.0.0.5"};
  const double paged = RepliesPerSecond(
      [&message](const std::string& body) {
        message.body = body;
        on_pager(message);
      },
      sounds);

  const ReplyWindows open = windows.All();
  const double windowed = RepliesPerSecond(
      [&open](const std::string& body) { DispatchServiceReply(body, open); }, sounds);

  std::printf("reply dispatcher, pager callback, no window open: %.0f replies/s\n", paged);
  std::printf("reply dispatcher, into open windows:            %.0f replies/s\n", windowed);
  std::printf("target: at least 100000 replies/s\n");
  return 0;
}
