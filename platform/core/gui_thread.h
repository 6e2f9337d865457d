// Hand-over to the GUI thread. Widgets are only ever touched on the GUI thread;
// other threads post work to it without waiting, or send it and wait.
#pragma once

#include <QPointer>
#include <functional>

class QObject;

namespace platform {

bool OnGuiThread();

// Runs `work` on the GUI thread later, without waiting. Dropped when
// `context` is destroyed first (pass nullptr to tie it to the application).
void PostToGui(QObject* context, std::function<void()> work);

// Runs `work` on the GUI thread later, only if `window` still exists then.
// Whether it does is looked at on the GUI thread, where windows are
// destroyed, so a worker may call this while the window is closing.
void PostWhileAlive(const QPointer<QObject>& window, std::function<void()> work);

// Runs `work` on the GUI thread and waits for it; runs it directly when the
// caller already is the GUI thread (a blocking queued call to one's own
// thread would hang).
void SendToGui(QObject* context, std::function<void()> work);

}  // namespace platform
