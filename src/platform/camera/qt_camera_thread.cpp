/*
 * Work is queued as an invocation on a context object that lives on the thread, so it runs in
 * order inside that thread's event loop.
 */
#include "platform/camera/qt_camera_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <utility>

#include "core/base/assert.h"

namespace mistvale {

QtCameraThread::QtCameraThread() : context_(new QObject) {
  thread_.setObjectName("mistvale.camera");
  // Moved before the thread starts and by the creating thread, because Qt lets an object be moved
  // only from the thread it lives in.
  context_->moveToThread(&thread_);
  thread_.start();
}

QtCameraThread::~QtCameraThread() {
  if (thread_.isRunning()) {
    thread_.quit();
    thread_.wait();
  }
  // The thread has ended: nothing runs on the context any more.
  delete context_;
}

void QtCameraThread::run(const std::function<void()>& work) {
  // A blocking queued call to one's own thread would deadlock, so nested calls run directly.
  if (isCurrent()) {
    work();
    return;
  }
  const QCoreApplication* application = QCoreApplication::instance();
  MV_ASSERT(application == nullptr || QThread::currentThread() != application->thread(),
            "QtCameraThread::run(): the main thread must never wait for the camera");
  MV_ASSERT(thread_.isRunning(), "QtCameraThread::run(): the camera thread has ended");
  QMetaObject::invokeMethod(
      context_, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void QtCameraThread::post(std::function<void()> work) {
  QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

bool QtCameraThread::isCurrent() const {
  return QThread::currentThread() == &thread_;
}

bool QtCameraThread::finish(unsigned long limitMs) {
  thread_.quit();
  return thread_.wait(QDeadlineTimer(static_cast<qint64>(limitMs)));
}

}  // namespace mistvale
