#include "apps/support/process_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ruvo::tools {

void keepStandardDescriptorsOpen() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number, which is this one.
    const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened != descriptor) {
      // Without /dev/null there is no safe way on: end before a file can take the number.
      _exit(127);
    }
  }
}

bool catchSignalUnlessIgnored(int signalNumber, void (*handler)(int)) {
  struct sigaction current {};
  if (sigaction(signalNumber, nullptr, &current) != 0) return false;
  if (current.sa_handler == SIG_IGN) return false;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return sigaction(signalNumber, &action, nullptr) == 0;
}

}  // namespace ruvo::tools
