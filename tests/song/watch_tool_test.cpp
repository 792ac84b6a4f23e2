// ruvo-song play --watch end to end, on SDL's dummy audio driver: the first version plays, a save
// that does not compile prints its one line, the next good save plays from a later row, Ctrl-C
// stops it cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#ifdef RUVO_SONG_TOOL

namespace ruvo {
namespace {

// A file that does not exist yet reads as an empty string, so waitFor simply keeps polling until
// the tool has created its log.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits (up to a minute: the machine may be busy) until the text of `path` passes `check`.
template <typename Check>
bool waitFor(const std::string& path, Check check) {
  // Uses the steady clock, so a change of wall-clock time cannot shorten or stretch the wait. It
  // polls every 20 ms until the deadline passes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    if (check(readAll(path))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class WatchTool : public testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the test process's id, so two test programs running at once never
    // share a song or a log.
    folder = testing::TempDir() + "ruvo_watch_tool_" + std::to_string(getpid());
    // Clears anything left in a folder of the same name before the test starts.
    std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
    std::ifstream in(RUVO_SOURCE_DIR "/song/ruvo.song");
    song.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Every later step saves this text or an edit of it, so an empty song would make the whole
    // test meaningless.
    ASSERT_FALSE(song.empty());
  }
  void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

  // Writes to a second name and then renames it over ruvo.song. The watcher therefore sees either
  // the old text or the whole new one, never a half-written file.
  void save(const std::string& text) const {
    std::ofstream(folder + "/new.song") << text;
    ASSERT_EQ(std::rename((folder + "/new.song").c_str(), (folder + "/ruvo.song").c_str()), 0);
  }

  // Starts the tool with stderr going to a file; returns its process id.
  pid_t start(const std::string& arguments) const {
    // Runs the tool through sh so that the 2> redirection works. The exec inside the command
    // replaces the shell, so the returned pid is the tool's own, and SIGINT reaches the tool
    // itself.
    const pid_t child = fork();
    if (child == 0) {
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      const std::string command =
          std::string("exec '") + RUVO_SONG_TOOL + "' " + arguments + " 2>'" + log() + "'";
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit keeps the child from running the test program's exit
      // handlers.
      _exit(127);
    }
    return child;
  }
  std::string log() const { return folder + "/stderr.txt"; }

  std::string folder;
  std::string song;
};

TEST_F(WatchTool, PlaysEachSavedVersionAndReportsACompileErrorInOneLine) {
  save(song);
  const std::string source = folder + "/ruvo.song";
  const pid_t tool = start("play --watch '" + source + "' --seconds 120");
  ASSERT_GT(tool, 0);
  // If an ASSERT returns early, the destructor kills the tool. A return of 0 from waitpid with
  // WNOHANG means the tool is still running.
  struct EndOnFailure {
    pid_t pid;
    ~EndOnFailure() {
      if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } guard{tool};
  const std::string first = "ruvo-song: playing " + source + " from row 0\n";
  auto has = [](const std::string& part) {
    return [part](const std::string& text) { return text.find(part) != std::string::npos; };
  };
  ASSERT_TRUE(waitFor(log(), has(first))) << readAll(log());
  // Gives playback time to move past row 0, so that the reload checked below can report a row
  // above 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // Appends one line that the tool must refuse. The test then waits for an error naming that exact
  // line.
  save(song + "route nowhere -> master 3\n");
  // The route's line, the one past the original text.
  const int line = static_cast<int>(std::count(song.begin(), song.end(), '\n')) + 1;
  ASSERT_TRUE(waitFor(log(), has("ruvo-song: " + source + ":" + std::to_string(line) + ": ")))
      << readAll(log());
  save(song);
  const std::string again = "ruvo-song: playing " + source + " from row ";
  ASSERT_TRUE(waitFor(log(), [&](const std::string& text) {
    // Starts searching after the first "playing" line, so the row-0 message is not matched again.
    // The digits after "from row " must then parse to a number above 0.
    const size_t at = text.find(again, text.find(first) + first.size());
    return at != std::string::npos && std::atoi(text.c_str() + at + again.size()) > 0;
  })) << readAll(log());

  kill(tool, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(tool, &status, 0), tool);
  // The tool has been reaped here, so the guard must not kill or wait on that pid again.
  guard.pid = 0;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(log());
  EXPECT_NE(readAll(log()).find("ruvo-song: stopped"), std::string::npos);
}

TEST_F(WatchTool, BadArgumentsAreRefusedWithTheUsage) {
  // Each run's 2> redirection truncates the log, so the check below sees only that run's output.
  for (const std::string arguments :
       {"play --watch", "play --watch x.song --loop 9-4", "play --watch x.song --from-row -3"}) {
    const pid_t tool = start(arguments);
    int status = 0;
    ASSERT_EQ(waitpid(tool, &status, 0), tool);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << arguments;
    EXPECT_NE(readAll(log()).find("ruvo-song: "), std::string::npos) << arguments;
  }
}

}  // namespace
}  // namespace ruvo

#endif
