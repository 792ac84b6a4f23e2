#include "apps/support/process_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ruvo::tools {
namespace {

// Runs `body` in a child process; its exit status (0 for success) is the test's result.
int inChild(void (*body)(const std::vector<int>&), const std::vector<int>& closed) {
  const pid_t child = fork();
  if (child == 0) {
    body(closed);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// With some of 0-2 closed, the guard fills them, and the first file opened afterwards gets a
// number above 2 (before the fix it took the closed one: stderr went into the output).
void closeGuardAndOpen(const std::vector<int>& closed) {
  for (int descriptor : closed) close(descriptor);
  keepStandardDescriptorsOpen();
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1) _exit(10 + descriptor);
  }
  const int file = open("/dev/null", O_RDONLY);
  if (file <= 2) _exit(20 + file);
  // Writing to a guarded stderr goes nowhere but works.
  const bool stderrClosed = std::find(closed.begin(), closed.end(), 2) != closed.end();
  if (stderrClosed && write(2, "x", 1) != 1) _exit(30);
}

TEST(KeepStandardDescriptorsOpen, AClosedOneIsNeverGivenToAFile) {
  const std::vector<std::vector<int>> cases = {{2}, {1}, {0}, {0, 1, 2}, {1, 2}, {}};
  for (const std::vector<int>& closed : cases) {
    EXPECT_EQ(inChild(closeGuardAndOpen, closed), 0) << "closed: " << closed.size();
  }
}

bool gCaught = false;
void onSignal(int) { gCaught = true; }

// An ignored signal stays ignored; one with its default action gets the handler.
void ignoredStaysIgnored(const std::vector<int>&) {
  signal(SIGHUP, SIG_IGN);
  signal(SIGINT, SIG_DFL);
  if (catchSignalUnlessIgnored(SIGHUP, onSignal)) _exit(1);
  if (!catchSignalUnlessIgnored(SIGINT, onSignal)) _exit(2);
  raise(SIGHUP);  // ignored: the process lives on
  raise(SIGINT);
  if (!gCaught) _exit(3);
}

TEST(CatchSignalUnlessIgnored, LeavesAnIgnoredSignalIgnored) {
  EXPECT_EQ(inChild(ignoredStaysIgnored, {}), 0);
}

void fullStandardOutput(const std::vector<int>&) {
  if (!std::freopen("/dev/full", "w", stdout)) _exit(4);
  if (!std::freopen("/dev/null", "w", stderr)) _exit(5);
  std::printf("some text\n");
  if (finishOutput("tool", stdout)) _exit(6);
}

void workingStandardOutput(const std::vector<int>&) {
  if (!std::freopen("/dev/null", "w", stdout)) _exit(4);
  std::printf("some text\n");
  if (!finishOutput("tool", stdout)) _exit(6);
}

TEST(FinishOutput, AFailedWriteToStandardOutputIsAFailure) {
  EXPECT_EQ(inChild(fullStandardOutput, {}), 0);
  EXPECT_EQ(inChild(workingStandardOutput, {}), 0);
}

}  // namespace
}  // namespace ruvo::tools
