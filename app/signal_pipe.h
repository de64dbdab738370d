#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <memory>

namespace mistvale {

// Delivers SIGTERM, SIGINT and SIGHUP to the main thread as a Qt signal. The process-level
// handler only writes the signal's number into a pipe (the one thing that is safe in a
// handler); a socket notifier on the main thread reads it and emits received(), so whatever
// the application does about the signal never runs in a signal-handler context.
//
// The handlers go in first thing in main(), before the application object exists, so that a
// signal at any moment of the launch waits in the pipe and ends the application in order
// once its event loop runs. A start that does not reach its event loop within
// kStartUpGraceSeconds of such a signal is stuck: it ends then, with one line and the
// status 128 + the signal's number. One instance per process; the handlers stay installed for
// the life of the process (SIGALRM's too, which measures the grace period).
class SignalPipe final : public QObject {
  Q_OBJECT

public:
  explicit SignalPipe(QObject* parent = nullptr);
  ~SignalPipe() override;

  // The signals that end the application in order. SIGHUP (the terminal or the session that
  // started the application went away) takes the road of SIGTERM, unless the application was
  // started with hangups ignored (nohup): then they stay ignored.
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  // How long a start may still take after a signal asked it to end.
  static constexpr unsigned kStartUpGraceSeconds = 5;

  // Creates the pipe and installs the handlers for kSignals in their order. Needs no
  // application object. False, after logging why, when the pipe or a handler cannot be
  // installed.
  [[nodiscard]] static bool installHandlers();
  // Keeps a copy of standard error for the line of a stuck start, which then still reaches
  // it while the start has descriptor 2 redirected for a moment. Costs one descriptor.
  static void keepStandardError();
  // Starts reading the pipe on the calling (main) thread; the application object must exist
  // and installHandlers() must have succeeded.
  void listen();

signals:
  void received(int signalNumber);

private:
  void drain();

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace mistvale
