#include "app/signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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

void handleSignal(int signalNumber) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signalNumber);
  // A full pipe already holds enough pending signals; losing this one changes nothing.
  [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
  errno = savedErrno;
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
  return true;
}

void SignalPipe::listen() {
  MV_ASSERT(gPipe[0] >= 0, "SignalPipe::listen(): the handlers are not installed");
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalPipe::drain);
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
