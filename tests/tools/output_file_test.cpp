#include "apps/support/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
  fs::create_directories(folder / "out.mp4");
  std::string error;
  OutputFile file;
  EXPECT_FALSE(file.Open((folder / "out.mp4").string(), error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_EQ(entries(), std::vector<std::string>{"out.mp4"});  // no temporary beside it
}

TEST_F(OutputFileTest, AnInterruptRemovesTheTemporaryAndEndsWithTheSignal) {
  for (int signalNumber : {SIGINT, SIGTERM}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      OutputFile file;
      if (!file.Open((folder / "out.mp4").string(), error)) _exit(3);
      file.Write("partial", 7, error);
      std::fflush(file.Stream());
      raise(signalNumber);
      _exit(4);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_TRUE(entries().empty()) << entries().front();
  }
}

}  // namespace
}  // namespace ruvo::tools
