// The arena actions over real loopback HTTPS against SQLite.
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <fstream>

#include "server/crypto.h"
#include "server/packing.h"
#include "server/validation.h"
#include "server_test_support.h"

namespace server_test {
namespace {

using nlohmann::json;

// Packs a very small profile that the server accepts: a level and a mainUnitData object, whose one
// slot may be null. The level makes the packed texts differ, so a test can tell Snapshot(2) from
// Snapshot(3) when it asks which one was stored.
std::string Snapshot(int level = 1) {
  return server::PackText(json{{"level", level}, {"mainUnitData", {{"inven_head", nullptr}}}}.dump());
}

// Requests go through Post as a game client would send them, while storage_ is used directly for
// bulk rows, bans and cross-checks. The error codes expected below are strings: "0" success, "1" a
// missing or malformed value, "2" an unknown account, "3" a banned writer, "4" no such visible
// player, "100" a nickname already taken and "101" a nickname not allowed.
class ArenaHttpTest : public ServerFixture {
 protected:
  // Players straight into storage, for lists that need many rows.
  void AddPlayers(int count, bool with_snapshot = true, const std::string& prefix = "P") {
    // Packed once outside the loop, because all rows of a call carry the same text.
    const std::string snapshot = Snapshot();
    for (int i = 0; i < count; ++i) {
      server::NewPlayer p;
      p.nickname = prefix + std::to_string(next_);
      p.nickname_key = server::NicknameKey(p.nickname);
      p.account_hash = "hash-" + p.nickname;
      p.country = i % 2 ? "kr" : "jp";
      // Uses next_ before it is raised below: on a fresh fixture P0 gets 1000 points and time 1,
      // P1 gets 1010 points and time 2. No two added rows tie.
      p.point = 1000 + next_ * 10;
      p.snapshot = with_snapshot ? snapshot : "";
      p.now_us = ++next_;
      // A failed ASSERT leaves only this helper; the calling test goes on with the rows made so
      // far.
      ASSERT_EQ(storage_->CreatePlayer(p, nullptr), server::StoreStatus::ok);
    }
  }
  Reply Modify(const std::string& account, const json& country, const json& save) {
    return Post("my_info_modify", {{"account", account}, {"country_code", country}, {"save_data", save}});
  }
  // Reports the score as if it were gained from zero. Only final_point matters to the outcome, as
  // the best-score test shows by sending a false old_point.
  Reply End(const std::string& account, int64_t final_point) {
    return Post("battle_end_modify",
                {{"account", account}, {"old_point", 0}, {"diff_point", final_point}, {"final_point", final_point}});
  }
  // Never reset within a test, so a second AddPlayers call continues the numbering and its
  // nicknames, hashes and points do not collide with the first.
  int next_ = 0;
};

TEST_F(ArenaHttpTest, ServerInfoAnswersTheHttpsBaseAndUtcTime) {
  const Reply r = Post(std::string(server::kServerInfoAction), json::object());
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.error(), "0");
  EXPECT_EQ(r.body["server_addr"], "https://localhost:8443/");
  EXPECT_TRUE(std::regex_match(r.body["datetime"].get<std::string>(), std::regex(R"(\d{8}T\d{6})")));
  // One second before midnight UTC at the end of January: a local time zone or a month counted
  // from 0 would give another string.
  EXPECT_EQ(server::ArenaService::FormatDatetime(1706745599), "20240131T235959");
  // The client sends "{}"; an empty body means the same.
  EXPECT_EQ(PostRaw(std::string(server::kServerInfoAction), "").error(), "0");
}

TEST_F(ArenaHttpTest, AccountCreateChecksAndReservesTheNickname) {
  const Reply made = Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", "Pilot_1"}});
  ASSERT_EQ(made.error(), "0");
  EXPECT_EQ(made.body["nickname"], "Pilot_1");
  const std::string account = made.body["account"];
  EXPECT_GE(account.size(), 32u);  // 192 random bits

  // Nicknames are reserved without regard to case, so a name that differs only in capitals counts
  // as taken.
  for (const char* taken : {"Pilot_1", "pilot_1", "PILOT_1"}) {
    EXPECT_EQ(Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", taken}}).error(), "100")
        << taken;
  }
  // The bounds and the character set are probed together: one letter is too short and
  // "thirteen_char", at 13, too long, while spaces, markup, a tab and an accented Latin letter are
  // refused as characters.
  for (const char* bad : {"", "a", "thirteen_char", "two words", "<b>x</b>", "tab\tname", "é_accent"}) {
    EXPECT_EQ(Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", bad}}).error(), "101") << bad;
  }
  // Hangul is allowed, so the character rule is not simply ASCII.
  EXPECT_EQ(Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", "강철기사"}}).error(), "0");
  // A missing nickname is a malformed request, "1", unlike the empty one above, which is a bad
  // name, "101".
  EXPECT_EQ(Post("account_create", {{"create_type", 2}, {"account", ""}}).error(), "1");

  // Only the hash is stored: the id itself is not in the database file.
  const auto stored = storage_->PlayerByAccount(server::HashArenaAccountId(account));
  // Finding the row by its hash first shows that the account was stored, so the search for the
  // plain id below cannot pass merely because nothing was saved.
  ASSERT_TRUE(stored);
  std::ifstream file(settings_.sqlite_path, std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find(account), std::string::npos);
}

TEST_F(ArenaHttpTest, MyInfoGetAnswersProfileOrUnknownAccount) {
  const std::string account = CreateAccount("Me");
  AddPlayers(3);
  const Reply r = Post("my_info_get", {{"account", account}});
  ASSERT_EQ(r.error(), "0");
  EXPECT_EQ(r.body["nickname"], "Me");
  EXPECT_EQ(r.body["point"], 0);
  // The three added players hold 1000 points or more and the new account 0, so it comes last of
  // four.
  EXPECT_EQ(r.body["ranking"], 4);
  EXPECT_EQ(r.body["rank_total"], 4);
  EXPECT_EQ(r.body["is_ban"], 0);

  // A string that matches no account, even an empty one, is unknown, "2"; a number in its place is
  // a malformed request, "1".
  EXPECT_EQ(Post("my_info_get", {{"account", "not-an-account"}}).error(), "2");
  EXPECT_EQ(Post("my_info_get", {{"account", ""}}).error(), "2");
  EXPECT_EQ(Post("my_info_get", {{"account", 5}}).error(), "1");

  // A ban does not close this action: the player still gets the profile, with is_ban telling the
  // client.
  ASSERT_EQ(storage_->SetBanned("Me", true), server::StoreStatus::ok);
  EXPECT_EQ(Post("my_info_get", {{"account", account}}).body["is_ban"], 1);
}

TEST_F(ArenaHttpTest, MyInfoModifyStoresOnlyValidProfiles) {
  const std::string account = CreateAccount("Modder");
  const std::string snapshot = Snapshot(7);
  // A gzip bomb: 64 MiB of zeros packs small but must not be inflated.
  const std::string bomb = server::PackText(std::string(64 << 20, '0'));
  // Each row changes one thing against an accepted request, so its error points to a single rule.
  // The save must be base64 of packed JSON, that JSON must be an object with mainUnitData, and a
  // filled slot needs an itemID known to the game's table: 14002 passes, 14999 does not.
  const struct {
    json country;
    json save;
    const char* error;
  } cases[] = {
      {"kr", snapshot, "0"},
      {nullptr, snapshot, "0"},  // a device without a locale country
      {"KR", snapshot, "1"},
      {"k1", snapshot, "1"},
      {"kor", snapshot, "1"},
      {"kr", "not base64!", "1"},
      {"kr", server::Base64Encode("plain text"), "1"},
      {"kr", server::PackText("[1,2]"), "1"},
      {"kr", server::PackText(R"({"level":1})"), "1"},
      // Items the game's table does not have cannot be built in anyone's battle.
      {"kr", server::PackText(R"({"level":1,"mainUnitData":{"inven_leg":{"itemID":14002,"partsType":4}}})"), "0"},
      {"kr", server::PackText(R"({"level":1,"mainUnitData":{"inven_leg":{"itemID":14999,"partsType":4}}})"), "1"},
      {"kr", server::PackText(R"({"level":1,"mainUnitData":{"inven_weapon":{"partsType":6}}})"), "1"},
      {"kr", bomb, "1"},
      {"kr", 12, "1"},
  };
  for (const auto& c : cases) {
    // The save is cut to 40 characters so that a failure does not print a whole packed profile.
    EXPECT_EQ(Modify(account, c.country, c.save).error(), c.error) << c.country << " " << c.save.dump().substr(0, 40);
  }
  EXPECT_EQ(Modify("someone-else", "kr", snapshot).error(), "2");

  // Stored last, so the values read back below must come from this call and not from an accepted
  // row of the table.
  ASSERT_EQ(Modify(account, "de", snapshot).error(), "0");
  const Reply info = Post("player_info_get", {{"nickname", "Modder"}});
  ASSERT_EQ(info.error(), "0");
  EXPECT_EQ(info.body["country_code"], "de");
  // The text comes back exactly as sent, so the server must not repack it.
  EXPECT_EQ(info.body["save_data"], snapshot);
  EXPECT_EQ(info.body["ranking"], 1);
  // The account id is what lets a client write as this player, so it must not appear in what
  // others can read.
  EXPECT_EQ(info.body.count("account"), 0u);
}

TEST_F(ArenaHttpTest, RankPagesHoldExactlyCountRowsWhileTheyLast) {
  AddPlayers(99);
  const Reply first = Post("rank_list", {{"first_rank", 1}, {"count", 50}});
  ASSERT_EQ(first.error(), "0");
  ASSERT_EQ(first.body["rank_list"].size(), 50u);  // a full page keeps the client paging
  // The client asks for the next page from rows held + 1.
  const Reply second = Post("rank_list", {{"first_rank", 51}, {"count", 50}});
  ASSERT_EQ(second.body["rank_list"].size(), 49u);  // 49 rows end the paging
  EXPECT_EQ(second.body["rank_list"][0][0], 51);
  EXPECT_EQ(second.body["rank_list"][48][0], 99);

  // Starts at the largest value so that the first row passes, and is not reset between pages, so
  // the order is also checked across the step from rank 50 to 51.
  int64_t previous = INT64_MAX;
  std::set<std::string> names;
  for (const json* page : {&first.body, &second.body}) {
    for (const json& row : (*page)["rank_list"]) {
      // A row is rank, nickname, country and points, in that order.
      ASSERT_EQ(row.size(), 4u);
      EXPECT_LE(row[3].get<int64_t>(), previous);
      previous = row[3].get<int64_t>();
      names.insert(row[1].get<std::string>());
      EXPECT_TRUE(row[2] == "kr" || row[2] == "jp");
    }
  }
  // As many different names as rows: no player was repeated or skipped between the two pages.
  EXPECT_EQ(names.size(), 99u);

  AddPlayers(1);
  // With the hundredth player the second page is full, ranks 51 to 100, and a page that starts
  // past the end is an empty list, not an error.
  EXPECT_EQ(Post("rank_list", {{"first_rank", 51}, {"count", 50}}).body["rank_list"].size(), 50u);
  EXPECT_EQ(Post("rank_list", {{"first_rank", 101}, {"count", 50}}).body["rank_list"].size(), 0u);
  // Clamped: the battle asks 100, more is cut to 100, a first rank below 1 is 1; ints may be strings.
  EXPECT_EQ(Post("rank_list", {{"first_rank", 1}, {"count", 1000}}).body["rank_list"].size(), 100u);
  // Both conversions at once: -5 is raised to 1, and the count "3" is accepted as text. The next
  // request shows that text which is no number is refused.
  EXPECT_EQ(Post("rank_list", {{"first_rank", -5}, {"count", "3"}}).body["rank_list"][0][0], 1);
  EXPECT_EQ(Post("rank_list", {{"first_rank", "x"}, {"count", 3}}).error(), "1");
}

TEST_F(ArenaHttpTest, TiesGoToTheEarlierReachAndStayStableBetweenPages) {
  // Late is created first but reaches 500 points second, so breaking the tie by age of the account
  // would give the opposite order.
  const std::string late = CreateAccount("Late");
  const std::string early = CreateAccount("Early");
  ASSERT_EQ(End(early, 500).error(), "0");
  ASSERT_EQ(End(late, 500).error(), "0");
  const Reply page = Post("rank_list", {{"first_rank", 1}, {"count", 2}});
  EXPECT_EQ(page.body["rank_list"][0][1], "Early");
  EXPECT_EQ(page.body["rank_list"][1][1], "Late");
  EXPECT_EQ(Post("my_info_get", {{"account", late}}).body["ranking"], 2);
  // A page that starts in the middle of the tie must agree with the page that holds both rows, or
  // paging would repeat one player and drop the other.
  EXPECT_EQ(Post("rank_list", {{"first_rank", 2}, {"count", 1}}).body["rank_list"][0][1], "Late");
}

TEST_F(ArenaHttpTest, CountryRankingSumsEachCountrysBestPlayers) {
  // With two players counted, kr has 300 + 200 = 500 and leads jp with 450. Counting one would put
  // jp first, and counting all three would give 600.
  settings_.country_top_n = 2;
  const std::string a = CreateAccount("KrOne"), b = CreateAccount("KrTwo"), c = CreateAccount("KrThree");
  const std::string d = CreateAccount("JpOne");
  for (const auto& [acc, country, point] : {std::tuple{a, "kr", 300}, {b, "kr", 200}, {c, "kr", 100}, {d, "jp", 450}}) {
    ASSERT_EQ(Modify(acc, country, Snapshot()).error(), "0");
    ASSERT_EQ(End(acc, point).error(), "0");
  }
  const Reply r = Post("country_rank_list", {{"first_rank", 1}, {"count", 50}});
  ASSERT_EQ(r.error(), "0");
  EXPECT_EQ(r.body["rank_list"], json::parse(R"([[1,"kr",500],[2,"jp",450]])"));
}

TEST_F(ArenaHttpTest, PlayerInfoFindsOnlyVisiblePlayersWithAMech) {
  const std::string account = CreateAccount("Visible");
  // A player without a stored mech answers like an unknown nickname, because there is nothing to
  // show or fight.
  EXPECT_EQ(Post("player_info_get", {{"nickname", "Visible"}}).error(), "4");  // no mech yet
  ASSERT_EQ(Modify(account, "kr", Snapshot()).error(), "0");
  EXPECT_EQ(Post("player_info_get", {{"nickname", "Visible"}}).error(), "0");
  EXPECT_EQ(Post("player_info_get", {{"nickname", "visible"}}).error(), "4");  // exact name only
  EXPECT_EQ(Post("player_info_get", {{"nickname", "x' OR '1'='1"}}).error(), "4");
  // A ban hides the player behind the same code, so the answer does not tell a banned name from an
  // unknown one.
  ASSERT_EQ(storage_->SetBanned("Visible", true), server::StoreStatus::ok);
  EXPECT_EQ(Post("player_info_get", {{"nickname", "Visible"}}).error(), "4");
}

TEST_F(ArenaHttpTest, OpponentsAreOtherPlayersWithMechsEachOnce) {
  const std::string me = CreateAccount("Hunter");
  ASSERT_EQ(Modify(me, "kr", Snapshot()).error(), "0");
  AddPlayers(30);
  // The numbering continues from the call before, so these are NoMech30 to NoMech34, with higher
  // points than the P players.
  AddPlayers(5, false, "NoMech");
  ASSERT_EQ(storage_->SetBanned("P3", true), server::StoreStatus::ok);

  // Thirty P players less the banned P3 leave 29 to choose from, so the sizes run from none
  // through exactly all to far more than there are. Beyond 29 the list is simply shorter than
  // asked.
  for (int wanted : {0, 8, 29, 49, 50, 500}) {
    const Reply r = Post("battle_enemy_get", {{"account", me}, {"enemy_count", wanted}});
    ASSERT_EQ(r.error(), "0");
    const json& rows = r.body["enemy_list"];
    EXPECT_EQ(rows.size(), std::size_t(std::min(wanted, 29))) << wanted;
    std::set<std::string> names;
    for (const json& row : rows) {
      ASSERT_EQ(row.size(), 5u);
      const std::string name = row[0];
      // insert reports false in second for a name already seen, which is how an opponent listed
      // twice is caught.
      EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
      EXPECT_NE(name, "Hunter");
      EXPECT_NE(name, "P3");
      EXPECT_EQ(name.rfind("NoMech", 0), std::string::npos);
      EXPECT_TRUE(server::IsPackedMechSnapshot(row[3].get<std::string>(), 1 << 20));
      // Rank and points are compared with storage, so a value held back from an earlier list would
      // show. A row is name, country, rank, mech and points.
      const auto p = storage_->PlayerByNickname(name);
      ASSERT_TRUE(p);
      EXPECT_EQ(row[2], storage_->RankOf(*p));
      EXPECT_EQ(row[4], p->point);
    }
  }
  EXPECT_EQ(Post("battle_enemy_get", {{"account", "nobody"}, {"enemy_count", 8}}).error(), "2");
}

// Another server process on the same database, with its own board and mech cache.
class SecondProcess {
 public:
  // Works on its own copy of the settings, so a different cache size here leaves the fixture's
  // server as it was; both still open the same database path.
  SecondProcess(const server::Settings& base, int64_t cache_mb) : settings_(base) {
    settings_.mech_cache_mb = cache_mb;
    std::string error;
    storage_ = server::OpenSqliteStorage(settings_.sqlite_path, &error);
    // EXPECT rather than ASSERT, since ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(storage_) << error;
    arena_ = std::make_unique<server::ArenaService>(
        server::ServiceContext{&settings_, storage_.get(), &limiter_, server::SystemClock(), nullptr});
  }
  // Calls the service directly, without HTTP in between. An action the service gives no answer to
  // becomes a null JSON value.
  json Ask(const std::string& action, const json& request) {
    const auto answer = arena_->Handle(action, request, server::RequestInfo{"127.0.0.1"});
    return answer ? answer->WholeBody() : json();
  }

 private:
  // Declared ahead of arena_, which is handed pointers to the settings, storage and limiter.
  // Members are destroyed in reverse order, so arena_ goes before what it points to.
  server::Settings settings_;
  server::RateLimiter limiter_;
  std::unique_ptr<server::Storage> storage_;
  std::unique_ptr<server::ArenaService> arena_;
};

// The opponents of one list by name: [country, rank, mech, point].
std::map<std::string, json> ByName(const json& answer) {
  // Keyed by name so that two lists can be compared whatever order their rows came in. Since the
  // name becomes the key, index 2 of a value is the mech, not the rank.
  std::map<std::string, json> out;
  for (const json& row : answer.value("enemy_list", json::array())) out[row[0]] = {row[1], row[2], row[3], row[4]};
  return out;
}

TEST_F(ArenaHttpTest, OpponentListsCarryTheStoredMechWhicheverProcessChangedIt) {
  const std::string me = CreateAccount("Seeker");
  ASSERT_EQ(Modify(me, "kr", Snapshot(1)).error(), "0");
  const std::string rival = CreateAccount("Rival");
  ASSERT_EQ(Modify(rival, "jp", Snapshot(2)).error(), "0");
  SecondProcess other(settings_, 256);
  const json ask = {{"account", me}, {"enemy_count", 5}};
  // Each process keeps a copy of the mech, then a change through either must show in both.
  EXPECT_EQ(ByName(Post("battle_enemy_get", ask).body)["Rival"][2], Snapshot(2));
  // This first request gives the second process the chance to hold its own copy of Snapshot(2),
  // which the change below must then make stale.
  EXPECT_EQ(ByName(other.Ask("battle_enemy_get", ask))["Rival"][2], Snapshot(2));
  // The change goes through the fixture's server, so the other process gets no direct word of it
  // and has to notice it through the shared database.
  ASSERT_EQ(Modify(rival, "us", Snapshot(3)).error(), "0");
  const json seen = ByName(other.Ask("battle_enemy_get", ask))["Rival"];
  EXPECT_EQ(seen[0], "us");
  EXPECT_EQ(seen[2], Snapshot(3));
  EXPECT_EQ(ByName(Post("battle_enemy_get", ask).body)["Rival"][2], Snapshot(3));
  // The same in the other direction: now the second process writes, and the fixture's server must
  // not go on answering Snapshot(3).
  ASSERT_EQ(other.Ask("my_info_modify", {{"account", rival}, {"country_code", "kr"}, {"save_data", Snapshot(4)}})
                .value("error", ""),
            "0");
  EXPECT_EQ(ByName(Post("battle_enemy_get", ask).body)["Rival"][2], Snapshot(4));
  EXPECT_EQ(ByName(other.Ask("battle_enemy_get", ask))["Rival"][2], Snapshot(4));
}

TEST_F(ArenaHttpTest, CachedOpponentListsEqualUncachedOnes) {
  const std::string me = CreateAccount("Judge");
  ASSERT_EQ(Modify(me, "kr", Snapshot()).error(), "0");
  AddPlayers(12);
  // Records stored by other means than this server's checks still go out as valid JSON strings.
  server::NewPlayer odd;
  // This row goes straight into storage, past the checks of my_info_modify, which would refuse
  // such a snapshot.
  odd.nickname = "Odd";
  odd.nickname_key = server::NicknameKey(odd.nickname);
  odd.account_hash = "hash-odd";
  // Quotes, a backslash and a multi-byte UTF-8 character: if the text were put into the answer
  // without escaping, the JSON would break or come back changed.
  odd.snapshot = "not \"base64\" \\ \xea\xb0\x95";
  odd.point = 1005;
  ASSERT_EQ(storage_->CreatePlayer(odd, nullptr), server::StoreStatus::ok);
  ASSERT_EQ(storage_->SetBanned("P4", true), server::StoreStatus::ok);
  // A cache size of 0 makes this process the yardstick, against which the answers of the fixture's
  // server are compared.
  SecondProcess uncached(settings_, 0);
  const json ask = {{"account", me}, {"enemy_count", 49}};
  const auto reference = ByName(uncached.Ask("battle_enemy_get", ask));
  // Twelve players less the banned P4 leave 11, and Odd makes 12. Judge has a mech too but is not
  // listed as an own opponent.
  ASSERT_EQ(reference.size(), 12u);  // the 11 others with mechs and Odd
  EXPECT_EQ(reference.at("Odd")[2], odd.snapshot);
  for (int round = 0; round < 3; ++round) {  // the first fills the cache, the others read it
    EXPECT_EQ(ByName(Post("battle_enemy_get", ask).body), reference) << round;
  }
  // The P players all carry the same snapshot text and still count separately, so entries belong
  // to players and not to contents.
  EXPECT_EQ(arena_->mech_cache().Count(), 12);  // one copy a mech
}

TEST_F(ArenaHttpTest, OpponentsComeFromNearTheRequestersPoints) {
  const std::string me = CreateAccount("Middle");
  ASSERT_EQ(Modify(me, "kr", Snapshot()).error(), "0");
  ASSERT_EQ(End(me, 50000).error(), "0");
  AddPlayers(40);  // points 1000..1390: far below
  // Near0 to Near9 get 49000 to 50800 points, within 1000 of the requester. Ten of them for eight
  // places means the list can be filled without any of the far players.
  for (int i = 0; i < 10; ++i) {
    const std::string acc = CreateAccount("Near" + std::to_string(i));
    ASSERT_EQ(Modify(acc, "jp", Snapshot()).error(), "0");
    ASSERT_EQ(End(acc, 49000 + i * 200).error(), "0");
  }
  const Reply r = Post("battle_enemy_get", {{"account", me}, {"enemy_count", 8}});
  ASSERT_EQ(r.body["enemy_list"].size(), 8u);
  for (const json& row : r.body["enemy_list"]) EXPECT_EQ(row[0].get<std::string>().rfind("Near", 0), 0u) << row[0];
}

TEST_F(ArenaHttpTest, BattleEndKeepsTheBestScoreAndAnswersTheNewRank) {
  AddPlayers(5);  // 1000..1040
  const std::string me = CreateAccount("Scorer");
  Reply r = End(me, 1025);
  ASSERT_EQ(r.error(), "0");
  // 1025 falls below 1040 and 1030 and above 1020, hence rank 3.
  EXPECT_EQ(r.body["ranking"], 3);
  r = Post("battle_end_modify", {{"account", me}, {"old_point", 99999}, {"diff_point", -1000}, {"final_point", 10}});
  EXPECT_EQ(r.body["ranking"], 3);  // a worse battle keeps the best; the claimed old point is ignored
  EXPECT_EQ(Post("my_info_get", {{"account", me}}).body["point"], 1025);
  r = End(me, 5000);
  EXPECT_EQ(r.body["ranking"], 1);
  EXPECT_EQ(Post("rank_list", {{"first_rank", 1}, {"count", 1}}).body["rank_list"][0][1], "Scorer");

  // A score just outside the range at either end, a word and a null are all refused as malformed.
  for (const json& bad : {json(-1), json(settings_.max_point + 1), json("many"), json(nullptr)}) {
    EXPECT_EQ(Post("battle_end_modify", {{"account", me}, {"final_point", bad}}).error(), "1") << bad;
  }
  EXPECT_EQ(End("nobody", 10).error(), "2");
}

TEST_F(ArenaHttpTest, BannedPlayersCannotWrite) {
  const std::string me = CreateAccount("Cheater");
  ASSERT_EQ(Modify(me, "kr", Snapshot()).error(), "0");
  ASSERT_EQ(End(me, 100).error(), "0");
  ASSERT_EQ(storage_->SetBanned("Cheater", true), server::StoreStatus::ok);
  // The ban is answered with its own code, "3", and nothing is stored: the points read back below
  // are still 100.
  EXPECT_EQ(End(me, 99999).error(), "3");
  EXPECT_EQ(Modify(me, "us", Snapshot(9)).error(), "3");
  EXPECT_EQ(Post("my_info_get", {{"account", me}}).body["point"], 100);
  // The banned player was the only one, so leaving the ranking makes the list empty.
  EXPECT_EQ(Post("rank_list", {{"first_rank", 1}, {"count", 50}}).body["rank_list"].size(), 0u);

  // Lifting the ban is enough to write again; the account itself was kept.
  ASSERT_EQ(storage_->SetBanned("Cheater", false), server::StoreStatus::ok);
  EXPECT_EQ(End(me, 200).error(), "0");
}

TEST_F(ArenaHttpTest, ConcurrentBattleEndsNeverLoseTheBest) {
  const std::string a = CreateAccount("Racer_A"), b = CreateAccount("Racer_B");
  std::vector<std::thread> threads;
  // Raised from eight threads at once, so it must be atomic; it is compared only after all of them
  // are joined.
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // One client per thread, so the requests really overlap instead of queueing on a shared
      // connection.
      auto client = Client();
      for (int i = 0; i < 25; ++i) {
        // Every thread reports for both players; the overall best is 7 * 1000 + 24 * 7.
        for (const std::string* acc : {&a, &b}) {
          // The highest score, 7000 + 168 = 7168, comes from one thread while others are still
          // sending lower ones. If reading the old best and writing the new one could interleave,
          // a lower score could land last.
          const json body = {{"account", *acc}, {"old_point", 0}, {"diff_point", 0}, {"final_point", t * 1000 + i * 7}};
          auto res = client->Post("/battle_end_modify", body.dump(), "application/json");
          if (!res || res->status != 200 || json::parse(res->body, nullptr, false).value("error", "") != "0") ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Post("my_info_get", {{"account", a}}).body["point"], 7168);
  EXPECT_EQ(Post("my_info_get", {{"account", b}}).body["point"], 7168);
}

TEST_F(ArenaHttpTest, BadRequestsAreRefusedWithoutHarm) {
  // The filler alone is as long as the limit, so the JSON around it takes the body over it.
  std::string big = R"({"nickname":")" + std::string(std::size_t(settings_.max_body_bytes), 'a') + R"("})";
  EXPECT_EQ(PostRaw("player_info_get", big).status, 413);
  // Text that is no JSON, an array where an object is expected and brackets nested 100 deep all
  // end as 400, before any action runs.
  EXPECT_EQ(PostRaw("rank_list", "{not json").status, 400);
  EXPECT_EQ(PostRaw("rank_list", "[1,2]").status, 400);
  EXPECT_EQ(PostRaw("rank_list", std::string(100, '[') + std::string(100, ']')).status, 400);
  EXPECT_EQ(Post("no_such_action", json::object()).status, 404);
  // A path in place of an action is just another unknown name, so it gets the same 404.
  EXPECT_EQ(Post("../etc/passwd", json::object()).status, 404);

  // Text that means SQL elsewhere is only text here.
  const std::string evil = "'); DROP TABLE players; --";
  EXPECT_EQ(Post("my_info_get", {{"account", evil}}).error(), "2");
  EXPECT_EQ(Post("player_info_get", {{"nickname", evil}}).error(), "4");
  EXPECT_EQ(Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", evil}}).error(), "101");
  // An ordinary request at the end shows that the server still answers and the players table is
  // still there.
  EXPECT_EQ(Post("rank_list", {{"first_rank", 1}, {"count", 5}}).error(), "0");
}

TEST_F(ArenaHttpTest, HealthAnswersOverPlainHttp) {
  // A plain client on the front's HTTP port, without TLS, unlike the arena actions above.
  httplib::Client client("127.0.0.1", front_->http_port());
  auto res = client.Get("/health");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(json::parse(res->body)["status"], "ok");
}

}  // namespace
}  // namespace server_test
