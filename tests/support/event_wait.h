// Waits for a condition inside a real event loop. QTest::qWaitFor sleeps
// between its rounds of events, which costs the embedded browser, whose own
// tasks run on the GUI thread's event loop, those sleeps at every hop of a
// page load (seconds for one page); this loop never sleeps past an event.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace kivola::test {

inline bool WaitInEventLoop(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

}  // namespace kivola::test
