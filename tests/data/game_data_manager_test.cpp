/*
 * Runs GameDataManager against real save files: a test saves a player, changes the files on disk,
 * restarts the manager and checks what was loaded, kept aside, logged or told to the player. The
 * current save sits at SavePath(), the one before it at the same path plus ".bak", and a file that
 * could not be read stays in the folder under a name containing ".unreadable-". Two saves in a row
 * therefore set up both copies, and the older value shows that the backup was used. Manager, game
 * data and Fake() are shared state, so loops over cases empty the folder and reset the manager
 * before each pass.
 */
#include "data/game_data_manager.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "data/record_json.h"
#include "data_test_support.h"
#include "engine/file_util.h"

namespace {

namespace fs = std::filesystem;
using data_test::DataTest;
using data_test::Fake;

class GameDataManagerTest : public DataTest {
 protected:
  // Puts bytes on disk without going through the manager, so no backup is made and no checksum is
  // added. The stream closes on return, so the next load sees the whole content.
  void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // A file that cannot be read gives "<missing>", so a comparison fails with a readable text
  // instead of dereferencing an empty optional.
  std::string ReadRaw(const std::string& path) { return engine::ReadFile(path).value_or("<missing>"); }
  // Returns full paths, sorted because directory iteration has no defined order.
  std::vector<std::string> KeptAside() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder())) {
      std::string name = e.path().filename().string();
      if (name.find(".unreadable-") != std::string::npos) out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // A saved player with a recognisable coin value.
  void SavePlayerWithCoins(int64_t coins) {
    // Resets only while the level is 0, so a second call keeps the same player and changes just
    // the coins before saving again.
    if (gameData().level == 0) gameData().ResetGameData();
    gameData().coin = coins;
    ASSERT_TRUE(manager().SaveGameData());
  }
  // Drops the instance before loading, so what a test checks afterwards came from the files and
  // not from memory. Fetch gameData() again after this call.
  void Restart() {
    GameDataManager::ResetInstance();
    manager().LoadGameData();
  }
};

TEST_F(GameDataManagerTest, FirstStartMakesANewPlayerAndSavesAtOnce) {
  ASSERT_FALSE(engine::FileExists(SavePath()));
  manager().LoadGameData();
  EXPECT_EQ(manager().lastLoadSource(), SaveFile::Source::none);
  EXPECT_EQ(gameData().GetInvenItemCount(), 6);
  EXPECT_EQ(gameData().level, 1);
  ASSERT_TRUE(engine::FileExists(SavePath()));
  std::string error;
  // Decoding the file directly shows that the six starting items were written during the load
  // itself; the test never calls SaveGameData().
  auto onDisk = SaveFile::Decode(ReadRaw(SavePath()), error);
  ASSERT_TRUE(onDisk.has_value()) << error;
  EXPECT_EQ(onDisk->GetInvenItemCount(), 6);
  EXPECT_EQ(onDisk->countryCode, std::optional<std::string>("kr"));
  EXPECT_TRUE(KeptAside().empty());
}

TEST_F(GameDataManagerTest, SavedGameComesBackAsWritten) {
  manager().LoadGameData();
  GameData& d = gameData();
  d.coin = 4242;
  d.SetSelectUnitIndex(1);
  d.GetInvenItemList()[0]->UpgradeProcess(4);
  d.GetSelectUnitSaveData()->EquipInvenData(1);
  d.GetSelectUnitSaveData()->inven_backpack = d.GetInvenItemList()[1];  // a body where the backpack goes
  d.nickname = "파일럿";
  ASSERT_TRUE(manager().SaveGameData());

  Restart();
  EXPECT_EQ(manager().lastLoadSource(), SaveFile::Source::main);
  GameData& back = gameData();
  EXPECT_EQ(back.coin, 4242);
  EXPECT_EQ(back.nickname, std::optional<std::string>("파일럿"));
  EXPECT_EQ(back.GetInvenItemList()[0]->level, 5);
  UnitSaveDataPtr mech = back.GetSelectUnitSaveData();
  ASSERT_NE(mech->inven_head, nullptr);
  // Compares by value, because the slot was read from its own record. The pointers are compared
  // after EquipInvenData(1) has put the inventory entry into the slot.
  EXPECT_EQ(*mech->inven_head, *back.GetInvenItemList()[0]);  // the full item record was in the slot
  EXPECT_EQ(mech->inven_backpack, nullptr);                   // the misfit was dropped on reading
  mech->EquipInvenData(1);
  EXPECT_EQ(mech->inven_head, back.GetInvenItemList()[0]);  // relinked to the inventory entry
}

TEST_F(GameDataManagerTest, BatteryGuard) {
  using S = engine::BatteryStatus;
  // written and result are separate because a skipped save is not always a failure: at 0.05 while
  // Charging no file appears, yet SaveGameData() returns true.
  struct Case {
    float level;
    S status;
    bool written;
    bool result;
  };
  // The limit is inclusive: 0.051 is written and 0.05 is not. At or below it, Discharging and
  // NotCharging return false, while Charging, Full and Unknown return true without writing. A
  // level of -1 is written, so it does not count as low.
  const Case cases[] = {
      {-1.f, S::Unknown, true, true},        {-1.f, S::Discharging, true, true},
      {0.051f, S::Discharging, true, true},  {0.05f, S::Discharging, false, false},
      {0.05f, S::NotCharging, false, false}, {0.f, S::Discharging, false, false},
      {0.05f, S::Charging, false, true},     {0.02f, S::Full, false, true},
      {0.02f, S::Unknown, false, true},      {0.9f, S::Discharging, true, true},
  };
  gameData().ResetGameData();
  for (const Case& c : cases) {
    // Without this, a file from an earlier case would make a skipped save look written.
    fs::remove(SavePath());
    Fake().batteryLevel = c.level;
    Fake().batteryStatus = c.status;
    EXPECT_EQ(manager().SaveGameData(), c.result) << c.level << " " << static_cast<int>(c.status);
    EXPECT_EQ(engine::FileExists(SavePath()), c.written) << c.level << " " << static_cast<int>(c.status);
  }
  EXPECT_TRUE(Logged("Battery Rate: 0.05"));
  EXPECT_TRUE(Logged("Battery Status: NotCharging"));
}

TEST_F(GameDataManagerTest, EachSaveKeepsThePreviousOneAsBackup) {
  SavePlayerWithCoins(100);
  // The first save has no predecessor, so there is nothing to keep as a backup yet.
  EXPECT_FALSE(engine::FileExists(SavePath() + ".bak"));
  const std::string first = ReadRaw(SavePath());
  SavePlayerWithCoins(200);
  EXPECT_EQ(ReadRaw(SavePath() + ".bak"), first);
  std::string error;
  EXPECT_EQ(SaveFile::Decode(ReadRaw(SavePath()), error)->coin, 200);
}

TEST_F(GameDataManagerTest, UnreadableSaveIsKeptAsideAndTheBackupLoaded) {
  // Each case: what is found in place of the last save.
  std::string valid;
  {
    GameData g;
    g.ResetGameData();
    valid = SaveFile::Encode(g);
  }
  // Changes the first match and leaves the stored checksum as it was. The expectation names a text
  // that the encoder's output does not contain.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = valid;
    auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string content;
  };
  // The first byte is NUL, so the string below is built from an explicit length. Taken as a C
  // string it would be empty; sizeof minus 1 keeps all the bytes but the closing terminator.
  static constexpr char kGarbage[] = "\x00\x13\xff\xfe garbage \x7f";
  const Case cases[] = {
      {"truncated", valid.substr(0, valid.size() / 2)},
      {"empty", ""},
      {"garbage", std::string(kGarbage, sizeof kGarbage - 1)},
      {"unknown version", replace("\"version\": 1", "\"version\": 2")},
      {"another format", replace("steelrank-save", "other-game")},
      {"not an object", "[1, 2, 3]"},
      {"bad value", replace("\"partsType\": 1", "\"partsType\": 42")},
      {"negative count", replace("\"remainBoxCount\": 0", "\"remainBoxCount\": -3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
    GameDataManager::ResetInstance();
    // After these two saves the main file holds 222 and the backup 111, so 111 after the restart
    // can only have come from the backup.
    SavePlayerWithCoins(111);
    SavePlayerWithCoins(222);
    WriteRaw(SavePath(), c.content);

    // Clears messages of earlier passes, so that the Logged() checks below speak for this case
    // alone.
    ClearLog();
    Restart();
    EXPECT_EQ(manager().lastLoadSource(), SaveFile::Source::backup);
    EXPECT_EQ(gameData().coin, 111);
    std::vector<std::string> aside = KeptAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(Logged("cannot be read"));
    EXPECT_TRUE(Logged("kept the unreadable file as " + aside[0]));
    EXPECT_TRUE(Logged("loaded the backup"));
    EXPECT_EQ(ReadRaw(aside[0]), c.content);
    // Loading a backup does not write a new main save. The place stays empty until the next
    // SaveGameData().
    EXPECT_FALSE(engine::FileExists(SavePath()));

    // The game goes on saving; the kept file is never touched.
    gameData().coin = 333;
    ASSERT_TRUE(manager().SaveGameData());
    EXPECT_EQ(ReadRaw(aside[0]), c.content);
    Restart();
    EXPECT_EQ(gameData().coin, 333);
  }
}

TEST_F(GameDataManagerTest, NoReadableCopyStartsANewPlayerAndKeepsBothFiles) {
  SavePlayerWithCoins(111);
  SavePlayerWithCoins(222);
  WriteRaw(SavePath(), "{\"format\": \"steelrank-save\", \"version\": 1, \"gameData\": {\"coin\":");
  WriteRaw(SavePath() + ".bak", "not json");
  Restart();
  EXPECT_EQ(manager().lastLoadSource(), SaveFile::Source::none);
  EXPECT_TRUE(Logged("no readable save; starting a new player"));
  EXPECT_EQ(gameData().GetInvenItemCount(), 6);
  EXPECT_EQ(gameData().coin, 0);
  EXPECT_TRUE(engine::FileExists(SavePath()));  // the new player is saved
  std::vector<std::string> aside = KeptAside();
  ASSERT_EQ(aside.size(), 2u);
  // The contents are sorted because the order of the kept names does not say which file was which.
  // 'n' sorts before '{', so "not json" comes first.
  std::vector<std::string> contents{ReadRaw(aside[0]), ReadRaw(aside[1])};
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents[1], "{\"format\": \"steelrank-save\", \"version\": 1, \"gameData\": {\"coin\":");
  EXPECT_EQ(contents[0], "not json");

  // A second bad file in the same second gets its own name.
  WriteRaw(SavePath(), "broken again");
  WriteRaw(SavePath() + ".bak", "broken backup again");
  Restart();
  // Two files kept by the first load plus two by this one make 4. A reused name would overwrite an
  // earlier file and give a smaller count.
  EXPECT_EQ(KeptAside().size(), 4u);
}

TEST_F(GameDataManagerTest, BackupIsUsedWhenTheSaveIsMissing) {
  // A crash after the save was moved aside and before the next save leaves only the backup.
  SavePlayerWithCoins(111);
  SavePlayerWithCoins(222);
  fs::remove(SavePath());
  Restart();
  EXPECT_EQ(manager().lastLoadSource(), SaveFile::Source::backup);
  EXPECT_EQ(gameData().coin, 111);
}

TEST_F(GameDataManagerTest, LeftoverTemporaryFilesAreRemovedOnLoad) {
  SavePlayerWithCoins(5);
  WriteRaw(SavePath() + ".tmp12345", "half written");
  WriteRaw(SavePath() + ".bak.tmp777", "half");
  // A leftover is recognised by digits after ".tmp", as in 12345 and 777 above. Any other ending
  // must stay, since the file may not be the game's.
  WriteRaw(SavePath() + ".tmpnotapid", "someone else's");
  Restart();
  EXPECT_FALSE(engine::FileExists(SavePath() + ".tmp12345"));
  EXPECT_FALSE(engine::FileExists(SavePath() + ".bak.tmp777"));
  EXPECT_TRUE(engine::FileExists(SavePath() + ".tmpnotapid"));
  EXPECT_EQ(gameData().coin, 5);
}

TEST_F(GameDataManagerTest, FailedWriteIsReported) {
  gameData().ResetGameData();
  // A regular file stands where the data folder should be. This fails for root too, which
  // permission bits would not stop.
  const std::string blocker = folder() + "/not-a-folder";
  WriteRaw(blocker, "x");
  Fake().dataPath = blocker;  // the data folder cannot be created
  EXPECT_FALSE(manager().SaveGameData());
}

TEST_F(GameDataManagerTest, SkillChecksAgainstTheCatalogue) {
  GameData& d = gameData();
  d.ResetGameData();
  EXPECT_FALSE(manager().IsOverMaxLevelCheckActiveSkill(4));
  d.FindActiveSkillInfo(4)->level = 10;  // avoid: maximum 10
  EXPECT_TRUE(manager().IsOverMaxLevelCheckActiveSkill(4));
  d.GetActiveSkillList().erase(d.GetActiveSkillList().begin() + 4);  // no entry for dash
  // A skill without an entry counts as not over its maximum.
  EXPECT_FALSE(manager().IsOverMaxLevelCheckActiveSkill(5));
  EXPECT_TRUE(manager().IsAbleLearnMoreActiveSkill());
  for (const SkillInfoPtr& s : d.GetActiveSkillList())
    s->level = manager().gameTempData.GetActiveSkillMaxLevel(s->skillIndex);
  // The dash entry erased above does not keep this true: the answer depends on the entries that
  // are in the list.
  EXPECT_FALSE(manager().IsAbleLearnMoreActiveSkill());

  EXPECT_TRUE(manager().IsAbleLearnMorePassiveSkill());
  // 100 is above the maximum of each passive skill here, so a level past the maximum counts as
  // full just as one equal to it does.
  for (const SkillInfoPtr& s : d.GetPassiveSkillList()) s->level = 100;
  EXPECT_FALSE(manager().IsAbleLearnMorePassiveSkill());
  EXPECT_TRUE(manager().IsOverMaxLevelCheckPassiveSkill(16));
  // One skill below its maximum is enough to make learning possible again: 3 is under 4.
  d.FindPassiveSkillInfo(16)->level = 3;  // addAirbeam: maximum 4
  EXPECT_FALSE(manager().IsOverMaxLevelCheckPassiveSkill(16));
  EXPECT_TRUE(manager().IsAbleLearnMorePassiveSkill());
}

TEST_F(GameDataManagerTest, OpponentLookups) {
  GameTempData& temp = manager().gameTempData;
  EXPECT_EQ(temp.nextBattleType, BattleType::ranking);
  for (int i = 0; i < 5; ++i) {
    auto info = std::make_shared<ArenaUserDetailInfo>();
    info->simpleInfo = ArenaUserSimpleInfo(i + 1, 1000 - i, i == 3 ? "Ace" : "P" + std::to_string(i), "kr");
    temp.enemyList.push_back(info);
  }
  EXPECT_EQ(temp.GetArenaUserListCount(), 5);
  // The number is a zero-based position in enemyList: with five entries 4 is the last, and 5 and
  // -1 give null.
  EXPECT_EQ(temp.GetArenaUserDetailInfo(4), temp.enemyList[4]);
  EXPECT_EQ(temp.GetArenaUserDetailInfo(5), nullptr);
  EXPECT_EQ(temp.GetArenaUserDetailInfo(-1), nullptr);
  EXPECT_EQ(temp.GetArenaUserDetailInfo(std::string("Ace")), temp.enemyList[3]);
  EXPECT_EQ(temp.GetArenaUserDetailInfo(std::string("ace")), nullptr);  // exact comparison
  // Nothing above sets arenaSaveData, so a new ArenaUserDetailInfo must come with one of its own.
  ASSERT_NE(temp.enemyList[0]->arenaSaveData, nullptr);
  EXPECT_EQ(temp.enemyList[0]->arenaSaveData->level, 1);
}

}  // namespace

namespace {

// Adds failing flushes and player notices to the save tests. The flush replacement outlives a
// single test, so TearDown() removes it even when an assertion has ended the test early; otherwise
// later saves would fail as well.
class SaveFaultTest : public GameDataManagerTest {
 protected:
  void TearDown() override {
    engine::SetFlushForTests(nullptr);
    GameDataManagerTest::TearDown();
  }
  // Taking the notices also empties the queue, so each call returns those raised since the last
  // one. Comparing whole vectors thus catches both missing and repeated notices.
  std::vector<int> NoticeTexts() {
    std::vector<int> out;
    for (const PlayerNotice& n : manager().TakeNotices()) out.push_back(n.textIndex);
    return out;
  }
};

}  // namespace

TEST_F(SaveFaultTest, SomethingElseInTheSavesPlaceIsKeptAsideAndSavingGoesOn) {
  // make puts the object at the save's path and isIt checks it at its new name. what is also
  // matched against the log, so its wording must agree with the manager's message.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    std::function<bool(const std::string&)> isIt;
  } cases[] = {
      {"a folder",
       [](const std::string& p) {
         fs::create_directory(p);
         std::ofstream(p + "/inside") << "x";
       },
       [](const std::string& p) { return fs::is_directory(p); }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const std::string& p) { return fs::is_fifo(p); }},
      {"a link to nothing", [](const std::string& p) { fs::create_symlink(p + ".nowhere", p); },
       [](const std::string& p) { return fs::is_symlink(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Needs remove_all, because the folder case leaves a directory with a file inside, which
    // fs::remove refuses to delete.
    for (const auto& e : fs::directory_iterator(folder())) fs::remove_all(e.path());
    GameDataManager::ResetInstance();
    SavePlayerWithCoins(111);
    SavePlayerWithCoins(222);
    // The save has to go first: creating a folder, FIFO or link fails where a file already exists.
    fs::remove(SavePath());
    c.make(SavePath());

    // Opening a FIFO for reading normally blocks until a writer appears, so a load that opened the
    // path without checking its type would hang here.
    Restart();
    EXPECT_EQ(manager().lastLoadSource(), SaveFile::Source::backup);
    EXPECT_EQ(gameData().coin, 111);
    std::vector<std::string> aside = KeptAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(c.isIt(aside[0])) << "what was in the way is kept as it was";
    EXPECT_TRUE(Logged(std::string("it is ") + c.what));
    EXPECT_EQ(NoticeTexts(), std::vector<int>{GameDataManager::kTextBackupLoaded});

    gameData().coin = 333;
    ASSERT_TRUE(manager().SaveGameData());
    EXPECT_TRUE(engine::FileExists(SavePath()));
    Restart();
    EXPECT_EQ(gameData().coin, 333);
    EXPECT_TRUE(NoticeTexts().empty());
  }
}

TEST_F(SaveFaultTest, EveryFailureReachesThePlayer) {
  // A damaged save and its backup: a new player, and the player is told.
  SavePlayerWithCoins(1);
  SavePlayerWithCoins(2);
  WriteRaw(SavePath(), "broken");
  WriteRaw(SavePath() + ".bak", "broken too");
  Restart();
  std::vector<PlayerNotice> notices = manager().TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].textIndex, GameDataManager::kTextNewPlayerAfterDamage);
  EXPECT_NE(notices[0].detail.find(".unreadable-"), std::string::npos);

  // A folder flush that fails is a failed save; told once until a save goes through again.
  engine::SetFlushForTests([](int fd, bool isFolder) {
    if (isFolder) {
      errno = EIO;
      return -1;
    }
    return ::fsync(fd);
  });
  EXPECT_FALSE(manager().SaveGameData());
  EXPECT_FALSE(manager().SaveGameData());
  // Two failed saves, one notice: the general message is not repeated until a save succeeds. The
  // successful save further down is what allows it to be raised again.
  EXPECT_EQ(NoticeTexts(), std::vector<int>{GameDataManager::kTextSaveFailed});
  // The account's save names the account, every time it fails.
  EXPECT_FALSE(manager().SaveGameData(GameDataManager::kTextAccountNotSaved));
  EXPECT_EQ(NoticeTexts(), std::vector<int>{GameDataManager::kTextAccountNotSaved});
  engine::SetFlushForTests(nullptr);
  EXPECT_TRUE(manager().SaveGameData());
  EXPECT_TRUE(NoticeTexts().empty());
  engine::SetFlushForTests([](int, bool) {
    errno = EIO;
    return -1;
  });
  EXPECT_FALSE(manager().SaveGameData());
  EXPECT_EQ(NoticeTexts(), std::vector<int>{GameDataManager::kTextSaveFailed}) << "a new failure is told again";
}

TEST_F(SaveFaultTest, AChecksumCatchesDamageThatStillParses) {
  GameData g;
  g.ResetGameData();
  g.coin = 123456;
  const std::string valid = SaveFile::Encode(g);
  std::string error;
  ASSERT_TRUE(SaveFile::Decode(valid, error)) << error;

  // Files written before the checksum still load.
  RecordJson::Json j = RecordJson::Json::parse(valid);
  j.erase("checksum");
  // A missing checksum is accepted, while a wrong one is refused.
  auto old = SaveFile::Decode(j.dump(1, '\t'), error);
  ASSERT_TRUE(old) << error;
  EXPECT_EQ(old->coin, 123456);

  // Damage that parses: a changed digit, a changed field name, a damaged checksum's name.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = valid;
    auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  // The renamed checksum matters most: "checksun" must not make the file pass as one written
  // before checksums existed.
  for (const std::string& damaged :
       {replace("123456", "123457"), replace("\"coin\"", "\"coim\""), replace("\"checksum\"", "\"checksun\"")}) {
    EXPECT_FALSE(SaveFile::Decode(damaged, error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  }
}

TEST_F(SaveFaultTest, NoSingleBitFlipLoadsAsAnotherRecord) {
  GameData g;
  g.ResetGameData();
  g.coin = 98765;
  g.level = 7;
  const std::string valid = SaveFile::Encode(g);
  // A fixed seed repeats the same flips on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 rng(20270104);
  int refused = 0, same = 0, different = 0;
  // 1000 in the test run; tools/save-fault-test.sh asks for more.
  const char* flips = std::getenv("STEELRANK_BIT_FLIPS");
  // An unset variable, a text that is no number, zero or a negative value all fall back to 1000,
  // since atoi gives 0 for non-numeric text.
  const int kFlips = flips && std::atoi(flips) > 0 ? std::atoi(flips) : 1000;
  for (int i = 0; i < kFlips; ++i) {
    std::string s = valid;
    const size_t at = std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng);
    // Flips exactly one bit of one byte. For example, bit 0 turns '7' (0x37) into '6' (0x36),
    // which still parses and has to be caught by the checksum.
    s[at] = static_cast<char>(s[at] ^ (1 << std::uniform_int_distribution<int>(0, 7)(rng)));
    std::string error;
    auto d = SaveFile::Decode(s, error);
    // Each flip ends in one of three ways. Refused is fine, and so is a record that encodes back
    // to the same bytes; a readable but different record is the failure being looked for.
    if (!d) ++refused;
    else if (SaveFile::Encode(*d) == valid) ++same;  // e.g. a tab turned into another blank
    else ++different;
  }
  EXPECT_EQ(different, 0) << refused << " refused, " << same << " read as the same record";
  std::printf("bit flips: %d refused, %d read as the same record, %d as another record\n", refused, same, different);
}

TEST_F(SaveFaultTest, ADamagedSaveThatCannotBeMovedTurnsSavingOffAndSaysSo) {
  SavePlayerWithCoins(5);
  WriteRaw(SavePath(), "broken");
  WriteRaw(SavePath() + ".bak", "broken too");
  fs::permissions(SavePath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(SavePath() + ".bak", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // A folder the game may read but not change; root changes any, so the child gives root up.
  fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  // Giving up root cannot be undone, so it happens in a child process. The child leaves through
  // _exit with a code for each failed step, which keeps it from running the test framework's
  // teardown and reporting a second time.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group is changed first, because after setuid the process may no longer have the right to
    // change it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    // Without root at the start, the child is still the folder's owner and can write to it. The
    // condition cannot be set up then, and code 11 makes the parent skip the test.
    if (::access(folder().c_str(), W_OK) == 0) ::_exit(11);
    GameDataManager::ResetInstance();
    manager().LoadGameData();
    std::vector<int> told = NoticeTexts();
    if (std::find(told.begin(), told.end(), GameDataManager::kTextSavingOff) == told.end()) ::_exit(12);
    if (manager().SaveGameData()) ::_exit(13);
    if (engine::ReadFile(SavePath()) != std::optional<std::string>("broken")) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Restored before the checks below, which can leave the test early; the folder could not be
  // emptied afterwards without write permission.
  fs::permissions(folder(), fs::perms::owner_all);
  // A child killed by a signal has no exit code, so this must hold before WEXITSTATUS means
  // anything.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 11) GTEST_SKIP() << "the folder stays writable for the child";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 cannot give up root, 12 not told, 13 saved, 14 the damaged file changed";
}
