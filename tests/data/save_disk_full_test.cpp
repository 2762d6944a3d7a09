// A save that the disk cannot take fails cleanly: SaveGameData answers false, the save that was
// on disk stays whole and readable, no temporary file is left behind, and the next save once
// there is room again goes through. The disk is made full two ways, each in a child process:
// a file-size limit (RLIMIT_FSIZE; writes past it fail with EFBIG) and a real, tiny tmpfs
// (ENOSPC; where this machine lets a test mount one).
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "data/game_data_manager.h"
#include "data_test_support.h"
#include "engine/file_util.h"

namespace {

using data_test::DataTest;
using data_test::Fake;

constexpr int kSkipped = 77;

// Runs `body` in a forked child and answers its exit code (-1 when it did not exit).
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    engine::SetLogSink([](engine::LogLevel, std::string_view) {});
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A record that grows with `n`: more items, longer names.
void MakeRecord(GameData& d, int n) {
  d.coin = n;
  d.nickname = "pilot-" + std::to_string(n);
  for (int i = 0; i < n; ++i) {
    auto item = std::make_shared<InvenData>(16101);
    item->name = std::string(40, 'x') + std::to_string(i);
    d.AddInvenItemData(item);
  }
}

bool HasTemporary(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
  }
  return false;
}

class SaveDiskFullTest : public DataTest {
 protected:
  void Restart() {
    GameDataManager::ResetInstance();
    manager().LoadGameData();
  }
};

TEST_F(SaveDiskFullTest, SaveOverTheFileSizeLimitFailsAndKeepsTheOldSave) {
  manager().LoadGameData();
  MakeRecord(gameData(), 3);
  ASSERT_TRUE(manager().SaveGameData());
  ASSERT_TRUE(manager().SaveGameData());  // a backup exists too
  const std::string before = engine::ReadFile(SavePath()).value();
  const std::string backupBefore = engine::ReadFile(SavePath() + ".bak").value();

  // No room at all, room for a few bytes, and room for the old record but not the new one.
  for (const rlim_t limit : {rlim_t(0), rlim_t(100), rlim_t(before.size() + 10)}) {
    SCOPED_TRACE(limit);
    const int code = InChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);  // fail the write with EFBIG instead of killing the process
      const rlimit lim{limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 3;
      MakeRecord(gameData(), 40);
      return manager().SaveGameData() ? 1 : 0;
    });
    ASSERT_EQ(code, 0) << "the save reported success, or the child failed";
    EXPECT_EQ(engine::ReadFile(SavePath()), before) << "the save on disk changed";
    EXPECT_FALSE(HasTemporary(folder()));
    const auto backup = engine::ReadFile(SavePath() + ".bak");
    ASSERT_TRUE(backup);
    EXPECT_TRUE(*backup == backupBefore || *backup == before) << "the backup is neither old copy";

    Restart();
    EXPECT_EQ(manager().lastLoadSource(), SaveFile::Source::main);
    EXPECT_EQ(gameData().coin, 3);
    EXPECT_FALSE(Logged("cannot be read"));
  }

  // With room again the bigger record goes through.
  MakeRecord(gameData(), 40);
  ASSERT_TRUE(manager().SaveGameData());
  Restart();
  EXPECT_EQ(gameData().coin, 40);
}

TEST_F(SaveDiskFullTest, SaveOnAFullFileSystemFailsAndKeepsTheOldSave) {
  const std::string mountPoint = folder() + "/tiny";
  std::filesystem::create_directory(mountPoint);
  // Every check runs in the child: its tmpfs is invisible outside its mount namespace.
  const int code = InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=128k") != 0) {
      return kSkipped;
    }
    Fake().dataPath = mountPoint;
    GameDataManager::ResetInstance();
    GameDataManager& m = GameDataManager::instance();
    m.LoadGameData();  // a new player, saved
    MakeRecord(m.gameData, 2);
    if (!m.SaveGameData()) return 10;
    const auto before = engine::ReadFile(m.SaveFilePath());
    {  // fill what is left
      std::ofstream filler(mountPoint + "/filler", std::ios::binary);
      const std::string block(4096, 'f');
      while (filler.write(block.data(), std::streamsize(block.size()))) {
      }
    }
    MakeRecord(m.gameData, 20);
    if (m.SaveGameData()) return 11;  // reported success on a full disk
    if (engine::ReadFile(m.SaveFilePath()) != before) return 12;
    if (HasTemporary(mountPoint)) return 13;
    GameDataManager::ResetInstance();
    GameDataManager::instance().LoadGameData();
    if (GameDataManager::instance().lastLoadSource() != SaveFile::Source::main) return 14;
    if (GameDataManager::instance().gameData.coin != 2) return 15;
    // Room again: the save goes through.
    std::filesystem::remove(mountPoint + "/filler");
    MakeRecord(GameDataManager::instance().gameData, 20);
    if (!GameDataManager::instance().SaveGameData()) return 16;
    return 0;
  });
  if (code == kSkipped) GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
  EXPECT_EQ(code, 0) << "10 first save, 11 success reported, 12 old save changed, 13 temporary left, "
                        "14/15 old save not read back, 16 no save once there was room";
}

}  // namespace
