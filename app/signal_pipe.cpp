#include "app/signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QTimer>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/base/assert.h"
#include "core/base/log.h"

namespace mistvale {
namespace {

// The write end is read by the handler; both ends are created once and never closed while a
// handler may run.
int gPipe[2] = {-1, -1};

// Set once the event loop reads the pipe; until then a signal also arms the start-up alarm.
volatile sig_atomic_t gDelivering = 0;
// The first signal that came while nothing read the pipe.
volatile sig_atomic_t gWaitingSignal = 0;

void handleSignal(int signalNumber) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signalNumber);
  // A full pipe already holds enough pending signals; losing this one changes nothing.
  [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
  if (gDelivering == 0 && gWaitingSignal == 0) {
    gWaitingSignal = signalNumber;
    ::alarm(SignalPipe::kStartUpGraceSeconds);
  }
  errno = savedErrno;
}

// Standard error as it was when the handlers went in: the start may have redirected descriptor 2
// for a moment (to catch what a library prints) when it gets stuck.
int gStandardError = STDERR_FILENO;

// SIGALRM's handler before ours, which gets the alarms once the start is over.
struct sigaction gPreviousAlarm {};

// The start did not reach its event loop within the grace period after a signal: it is stuck
// (in the X server, a driver, a thread that never started), and ends here.
void endStuckStart(int signalNumber) {
  if (gDelivering != 0) {
    if ((gPreviousAlarm.sa_flags & SA_SIGINFO) == 0 && gPreviousAlarm.sa_handler != SIG_DFL &&
        gPreviousAlarm.sa_handler != SIG_IGN) {
      gPreviousAlarm.sa_handler(signalNumber);
    }
    return;
  }
  static constexpr char kMessage[] =
      "mistvale: the start did not finish after a signal asked it to end; ending now\n";
  [[maybe_unused]] const ssize_t written = ::write(gStandardError, kMessage, sizeof kMessage - 1);
  ::_exit(128 + gWaitingSignal);
}

}  // namespace

SignalPipe::SignalPipe(QObject* parent) : QObject(parent) {}

SignalPipe::~SignalPipe() = default;

bool SignalPipe::installHandlers() {
  if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    logError(std::string("SignalPipe::installHandlers(): cannot create the pipe: ") +
             std::strerror(errno));
    return false;
  }
  for (const int signalNumber : kSignals) {
    // Started under nohup, the application keeps ignoring hangups as it was asked to.
    struct sigaction inherited {};
    if (signalNumber == SIGHUP && ::sigaction(SIGHUP, nullptr, &inherited) == 0 &&
        inherited.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(signalNumber, &action, nullptr) != 0) {
      logError("SignalPipe::installHandlers(): cannot handle signal " +
               std::to_string(signalNumber) + ": " + std::strerror(errno));
      return false;
    }
  }
  struct sigaction alarmAction {};
  alarmAction.sa_handler = endStuckStart;
  sigemptyset(&alarmAction.sa_mask);
  struct sigaction previous {};
  if (::sigaction(SIGALRM, &alarmAction, &previous) != 0) {
    logError(std::string("SignalPipe::installHandlers(): cannot handle the start-up alarm: ") +
             std::strerror(errno));
    return false;
  }
  if (previous.sa_handler != endStuckStart) gPreviousAlarm = previous;
  return true;
}

void SignalPipe::keepStandardError() {
  if (gStandardError != STDERR_FILENO) return;
  const int copy = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy >= 0) gStandardError = copy;
}

void SignalPipe::listen() {
  MV_ASSERT(gPipe[0] >= 0, "SignalPipe::listen(): the handlers are not installed");
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalPipe::drain);
  // Once the event loop runs, signals take their way through the pipe alone.
  QTimer::singleShot(0, this, [] {
    gDelivering = 1;
    if (gWaitingSignal != 0) ::alarm(0);
  });
}

void SignalPipe::drain() {
  unsigned char bytes[16];
  for (;;) {
    const ssize_t count = ::read(gPipe[0], bytes, sizeof bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    for (ssize_t i = 0; i < count; ++i)
      emit received(bytes[i]);
  }
}

}  // namespace mistvale
