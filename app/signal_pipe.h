#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace mistvale {

// Delivers SIGTERM and SIGINT to the main thread as a Qt signal. The process-level handler
// only writes the signal's number into a pipe (the one thing that is safe in a handler);
// a socket notifier on the main thread reads it and emits received(), so whatever the
// application does about the signal never runs in a signal-handler context. One instance
// per process; the handlers stay installed for the life of the process.
class SignalPipe final : public QObject {
  Q_OBJECT

 public:
  explicit SignalPipe(QObject* parent = nullptr);
  ~SignalPipe() override;

  // Creates the pipe and installs the handlers for SIGTERM, then SIGINT. False, after
  // logging why, when the pipe or a handler cannot be installed.
  [[nodiscard]] bool install();

 signals:
  void received(int signalNumber);

 private:
  void drain();

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace mistvale
