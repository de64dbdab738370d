#pragma once

#include <QThread>
#include <functional>

class QObject;

namespace mistvale {

// The thread on which the camera's Qt objects are made, started, stopped and destroyed, with
// an event loop of its own for their signals and timers. It never waits for another thread:
// the capture thread waits for it, the main thread never does. Frames reach the analysis from
// here (or from the media backend's own thread), never through the main thread.
class QtCameraThread {
public:
  // Starts the thread; made on the main thread.
  QtCameraThread();
  // Ends the event loop and joins the thread; every camera must be closed by then.
  ~QtCameraThread();
  QtCameraThread(const QtCameraThread&) = delete;
  QtCameraThread& operator=(const QtCameraThread&) = delete;

  // Runs `work` on the camera thread and waits for it (on the camera thread itself, runs it
  // at once). A bug on the main thread, which must never wait for the camera.
  void run(const std::function<void()>& work);
  // Runs `work` on the camera thread later, without waiting.
  void post(std::function<void()> work);
  [[nodiscard]] bool isCurrent() const;

  // Asks the event loop to end and waits for at most `limitMs`; true when the thread ended.
  [[nodiscard]] bool finish(unsigned long limitMs);

private:
  QThread thread_;
  // Lives on the camera thread: queued work is invoked on it.
  QObject* context_;
};

}  // namespace mistvale
