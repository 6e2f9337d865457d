/*
 * Runs closures on the thread of the QCoreApplication by queuing them to a target object, either
 * without waiting or blocking until they finish.
 */
#include "platform/core/gui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace platform {

namespace {
// With no context the application object is the target; without an application there is none and
// the work is dropped.
QObject* Target(QObject* context) { return context ? context : QCoreApplication::instance(); }
}  // namespace

bool OnGuiThread() {
  const auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void PostToGui(QObject* context, std::function<void()> work) {
  QObject* target = Target(context);
  if (!target) return;
  QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
}

void PostWhileAlive(const QPointer<QObject>& window, std::function<void()> work) {
  // Queued on the application, so the QPointer is looked at when the work runs, not when it is
  // posted.
  PostToGui(nullptr, [window, work = std::move(work)] {
    if (window) work();
  });
}

void SendToGui(QObject* context, std::function<void()> work) {
  QObject* target = Target(context);
  if (!target) return;
  if (OnGuiThread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(target, std::move(work), Qt::BlockingQueuedConnection);
}

}  // namespace platform
