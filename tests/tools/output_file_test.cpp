/*
 * Tests OutputFile and writeWholeFile, which write into a temporary beside the target and move it
 * into place only on Commit. Each test gets its own folder, named after the process id and the
 * test, and entries() lists that folder so each test can check that no temporary is left behind.
 * The tests cover replacing links rather than following them, writing in place to FIFOs and
 * devices, removing the temporary on SIGINT and SIGTERM, keeping the mode and owner of a replaced
 * file, refusing read-only targets unless forced, and error text that fits on one line. Tests that
 * need root or mknod skip themselves, or skip the part that needs it, where those are not
 * available.
 */
#include "apps/support/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace ruvo::tools {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("ruvo-output-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    // Gives the owner full rights on the folder again before removing it.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder);
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Every entry of the folder, by name.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder;
};

TEST_F(OutputFileTest, CommitPutsTheWholeFileInPlaceAndLeavesNoTemporary) {
  std::string error;
  OutputFile file;
  ASSERT_TRUE(file.Open((folder / "out.bin").string(), error)) << error;
  // Right after Open, only the temporary exists. The target appears only with Commit.
  EXPECT_TRUE(fs::exists(file.TemporaryPath()));
  EXPECT_FALSE(fs::exists(folder / "out.bin")) << "the target appears only when complete";
  ASSERT_TRUE(file.Write("abc", 3, error));
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(contents(folder / "out.bin"), "abc");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.bin"});
}

TEST_F(OutputFileTest, AbandonedOrDestroyedWithoutCommitLeavesTheOldTargetAlone) {
  std::ofstream(folder / "out.bin") << "old";
  std::string error;
  {
    OutputFile file;
    ASSERT_TRUE(file.Open((folder / "out.bin").string(), error));
    ASSERT_TRUE(file.Write("new", 3, error));
  }
  EXPECT_EQ(contents(folder / "out.bin"), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.bin"});
}

TEST_F(OutputFileTest, ALinkAtTheTargetIsReplacedNotFollowed) {
  std::ofstream(folder / "victim") << "precious";
  // Both names link to victim. A writer that followed either link would overwrite "precious".
  fs::create_symlink(folder / "victim", folder / "out.wav");
  // A link planted at the name the old tools used for their temporary.
  fs::create_symlink(folder / "victim", folder / "out.wav.partial");
  std::string error;
  ASSERT_TRUE(writeWholeFile((folder / "out.wav").string(), "fresh", 5, error)) << error;
  EXPECT_EQ(contents(folder / "victim"), "precious");
  EXPECT_FALSE(fs::is_symlink(folder / "out.wav"));
  EXPECT_EQ(contents(folder / "out.wav"), "fresh");
}

TEST_F(OutputFileTest, TwoWritersOfOneTargetUseDistinctTemporaries) {
  std::string error;
  // Two writers of the same target, open at once, must not share a temporary, or each would write
  // into the other's file.
  OutputFile first, second;
  ASSERT_TRUE(first.Open((folder / "out").string(), error));
  ASSERT_TRUE(second.Open((folder / "out").string(), error));
  EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
}

TEST_F(OutputFileTest, AnUnwritableFolderIsAOneLineErrorAndNoFile) {
  const fs::path targets[] = {folder / "missing" / "out.png", folder / "locked" / "out.png"};
  fs::create_directories(folder / "locked");
  fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  for (const fs::path& target : targets) {
    // Root ignores permission bits, so for root the locked folder would be writable and this case
    // proves nothing.
    if (target.parent_path().filename() == "locked" && geteuid() == 0)
      continue;  // root writes anyway
    std::string error;
    OutputFile file;
    EXPECT_FALSE(file.Open(target.string(), error)) << target;
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST_F(OutputFileTest, AFolderAtTheTargetIsRefusedAtOnce) {
  // The check comes at Open, with the system's own "Is a directory" text, and before any temporary
  // is created.
  fs::create_directories(folder / "out.mp4");
  std::string error;
  OutputFile file;
  EXPECT_FALSE(file.Open((folder / "out.mp4").string(), error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_EQ(entries(), std::vector<std::string>{"out.mp4"});  // no temporary beside it
}

TEST_F(OutputFileTest, AnInterruptRemovesTheTemporaryAndEndsWithTheSignal) {
  for (int signalNumber : {SIGINT, SIGTERM}) {
    // The signal is raised in a forked child so that it ends the child rather than the test. A
    // child that fails to open exits with code 3 instead, and the WIFSIGNALED assertion then
    // fails.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      OutputFile file;
      if (!file.Open((folder / "out.mp4").string(), error)) _exit(3);
      file.Write("partial", 7, error);
      // Flushes so that the partial text has reached the temporary on disk before the signal
      // arrives.
      std::fflush(file.Stream());
      raise(signalNumber);
      _exit(4);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    // gtest builds the message only when the check fails, so front() is called only on a list that
    // is not empty.
    EXPECT_TRUE(entries().empty()) << entries().front();
  }
}

// A special file at the target is written in place, never replaced by a regular file: a FIFO,
// a link to one (as /dev/stdout is a link to the pipe), and a character device where the test may
// make one (root in most containers). The writer never makes them seekable.
TEST_F(OutputFileTest, ASpecialFileIsWrittenInPlaceNeverReplaced) {
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  fs::create_symlink(folder / "pipe", folder / "stdout");
  for (const char* name : {"pipe", "stdout"}) {
    SCOPED_TRACE(name);
    std::string received;
    // Opening a FIFO for reading blocks until a writer opens it, so the reader must run on its own
    // thread while Open runs here.
    std::thread reader([&] { received = contents(folder / "pipe"); });
    std::string error;
    OutputFile file;
    ASSERT_TRUE(file.Open((folder / name).string(), error)) << error;
    EXPECT_TRUE(file.InPlace());
    EXPECT_FALSE(file.Seekable());
    ASSERT_TRUE(file.Write("through", 7, error));
    EXPECT_TRUE(file.Commit(error)) << error;
    // A reader still waiting means nothing was written into the FIFO: a writer of our own ends
    // its wait, so that the test fails instead of hanging.
    const int release = open((folder / "pipe").c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) close(release);
    reader.join();
    EXPECT_EQ(received, "through");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder / "pipe")));
    // The folder still holds only the FIFO and the link, so no temporary was made and nothing was
    // replaced.
    EXPECT_EQ(entries(), (std::vector<std::string>{"pipe", "stdout"}));
  }
  // A copy of /dev/null: the write is discarded, the node stays a device.
  if (mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    std::string error;
    ASSERT_TRUE(writeWholeFile((folder / "null").string(), "gone", 4, error)) << error;
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(folder / "null")));
  }
}

// A failed write names the path and the system's reason, whichever writer used the stream.
TEST_F(OutputFileTest, AWriteErrorNamesThePathAndTheReason) {
  const fs::path full = folder / "full";
  // The test expects writes to this device to fail with "No space left on device".
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "no mknod here";
  std::string error;
  OutputFile file;
  ASSERT_TRUE(file.Open(full.string(), error)) << error;
  // Writes through the stream itself rather than through Write, so only Commit can find and report
  // the failure.
  std::fprintf(file.Stream(), "%s", std::string(100000, 'x').c_str());  // as libpng would write
  EXPECT_FALSE(file.Commit(error));
  EXPECT_TRUE(file.WriteFailed());
  EXPECT_EQ(error, "cannot write " + full.string() + ": No space left on device");
  EXPECT_TRUE(fs::is_character_file(fs::symlink_status(full)));
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsPermissions) {
  // Each mode is set on the old file and must be the mode of the replacement as well.
  for (fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0755)}) {
    std::ofstream(folder / "out.bin") << "old";
    fs::permissions(folder / "out.bin", mode);
    std::string error;
    ASSERT_TRUE(writeWholeFile((folder / "out.bin").string(), "new", 3, error)) << error;
    EXPECT_EQ(contents(folder / "out.bin"), "new");
    EXPECT_EQ(fs::status(folder / "out.bin").permissions(), mode);
  }
}

// Root replacing another user's file (in a shared folder) leaves it that user's file.
TEST_F(OutputFileTest, ReplacedByRootAFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  std::ofstream(folder / "out.bin") << "old";
  // 4321 and 4322 are an owner and group other than root. They only need to differ from root's ids
  // and need not name real accounts.
  ASSERT_EQ(chown((folder / "out.bin").c_str(), 4321, 4322), 0);
  std::string error;
  ASSERT_TRUE(writeWholeFile((folder / "out.bin").string(), "new", 3, error)) << error;
  struct stat info {};
  ASSERT_EQ(stat((folder / "out.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 4322u);
  EXPECT_EQ(contents(folder / "out.bin"), "new");
}

TEST_F(OutputFileTest, AReadOnlyFileIsReplacedOnlyWhenForced) {
  std::ofstream(folder / "out.bin") << "old";
  // With no write bits set, a plain write is refused with a hint about --force. After
  // replaceReadOnly, the new file keeps mode 0444.
  fs::permissions(folder / "out.bin", fs::perms(0444));
  std::string error;
  EXPECT_FALSE(writeWholeFile((folder / "out.bin").string(), "new", 3, error));
  EXPECT_NE(error.find("read-only (--force replaces it)"), std::string::npos) << error;
  EXPECT_EQ(contents(folder / "out.bin"), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.bin"});
  OutputOptions force;
  force.replaceReadOnly = true;
  ASSERT_TRUE(writeWholeFile((folder / "out.bin").string(), "new", 3, error, force)) << error;
  EXPECT_EQ(contents(folder / "out.bin"), "new");
  EXPECT_EQ(fs::status(folder / "out.bin").permissions(), fs::perms(0444));
}

// Any name the folder allows can be written: the temporary's name is shortened to fit.
TEST_F(OutputFileTest, TheLongestNamesStillWork) {
  // 255 bytes is a common limit on a file name's length. A temporary made of the target's name
  // plus a suffix would pass that limit, so its name must be shortened to 255 or less.
  for (size_t length : {250u, 255u}) {
    const fs::path target = folder / std::string(length, 'n');
    std::string error;
    OutputFile file;
    ASSERT_TRUE(file.Open(target.string(), error)) << length << ": " << error;
    EXPECT_LE(fs::path(file.TemporaryPath()).filename().string().size(), 255u);
    ASSERT_TRUE(file.Write("long", 4, error));
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(contents(target), "long");
    fs::remove(target);
    // Once the target is removed, an empty folder shows that no temporary was left behind.
    EXPECT_TRUE(entries().empty());
  }
}

// Returns the pid of a child that has already exited and been reaped, so no live process has that
// id (unless the system reuses it).
pid_t finishedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Temporaries of this target whose process is gone (a run killed outright) are removed by the
// next run; those of a live process, of another target or of another user's process stay.
TEST_F(OutputFileTest, StaleTemporariesOfKilledRunsAreRemoved) {
  const std::string dead = std::to_string(finishedProcess());
  const std::string live = std::to_string(getppid());
  // Only a name of the form target.pid.hex.partial whose pid is gone counts as stale.
  const std::vector<std::string> stale = {"out.bin." + dead + ".a1b2c3.partial"};
  // These must be kept: a temporary of a live process (the test's parent), one of another target,
  // one with an extra suffix, and one whose pid field is not a number.
  const std::vector<std::string> kept = {
      "out.bin." + live + ".d4e5f6.partial", "other.bin." + dead + ".a1b2c3.partial",
      "out.bin." + dead + ".a1b2c3.partial.txt", "out.bin.x" + dead + ".a1b2c3.partial"};
  for (const auto& name : stale) std::ofstream(folder / name) << "old run";
  for (const auto& name : kept) std::ofstream(folder / name) << "keep";
  std::string error;
  ASSERT_TRUE(writeWholeFile((folder / "out.bin").string(), "new", 3, error)) << error;
  std::vector<std::string> expected = kept;
  expected.push_back("out.bin");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(), expected);
}

TEST_F(OutputFileTest, TheInputIsNeverTheOutput) {
  std::ofstream(folder / "song.txt") << "source";
  // song.txt, its hard link, its symlink and "./song.txt" are all the same file and must be
  // refused with "it is the input". other.bin, which exists, and new.bin, which does not, both
  // differ from the input.
  fs::create_hard_link(folder / "song.txt", folder / "hard.txt");
  fs::create_symlink(folder / "song.txt", folder / "soft.txt");
  std::ofstream(folder / "other.bin") << "other";
  struct Case {
    const char* output;
    bool differs;
  };
  for (const Case c : {Case{"song.txt", false}, Case{"hard.txt", false}, Case{"soft.txt", false},
                       Case{"./song.txt", false}, Case{"other.bin", true}, Case{"new.bin", true}}) {
    std::string error;
    const std::string input = (folder / "song.txt").string();
    EXPECT_EQ(differsFromInput(input, (folder / c.output).string(), error), c.differs) << c.output;
    if (!c.differs) {
      EXPECT_NE(error.find("it is the input"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace ruvo::tools
