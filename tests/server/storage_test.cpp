// Storage against SQLite (a temp file) always, and against PostgreSQL when
// STEELRANK_TEST_POSTGRES holds a connection string (tools/pg-test.sh sets it).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "server/crypto.h"
#include "server/rank_board.h"
#include "server/rate_limiter.h"
#include "server/storage.h"
#include "server/validation.h"
#include "server_test_support.h"

namespace server_test {
namespace {

using server::StoreStatus;

// An unset variable and an empty one both give null, so a script can turn PostgreSQL off by
// setting it to nothing. The text belongs to the environment and must not be freed.
const char* PostgresDsn() {
  const char* dsn = std::getenv("STEELRANK_TEST_POSTGRES");
  return dsn && *dsn ? dsn : nullptr;
}

// Each test runs once per backend, with the backend's name as its parameter. Every test gets its
// own fixture object and so its own folder and an empty store. Tests that need a second process
// call Open(false), which connects to the same data again.
class StorageTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    server::SetLogLevel(server::LogLevel::error);
    // The skip leaves SetUp at once, and the test body does not run, so no test ever sees a null
    // storage_ for this reason.
    if (GetParam() == "postgresql" && !PostgresDsn()) {
      GTEST_SKIP() << "PostgreSQL not tested: STEELRANK_TEST_POSTGRES is not set (tools/pg-test.sh sets it)";
    }
    storage_ = Open();
    ASSERT_TRUE(storage_);
  }

  // The flag only matters for PostgreSQL, where the database outlives a test and has to be
  // emptied. For SQLite the file lies in the test's own folder: the first call creates it and a
  // later one joins it.
  std::unique_ptr<server::Storage> Open(bool fresh = true) {
    std::string error;
    std::unique_ptr<server::Storage> s;
    if (GetParam() == "sqlite") {
      s = server::OpenSqliteStorage(dir_.File("test.sqlite"), &error);
    } else {
      const char* dsn = PostgresDsn();
      if (!dsn) {
        ADD_FAILURE() << "no DSN";
        return nullptr;
      }
      if (fresh) {
        PGconn* c = PQconnectdb(dsn);
        // This drops everything in the public schema of the database the variable names, so that
        // must be one kept for tests. PQexec runs all three statements and returns the result of
        // the last, or of the one that failed.
        PGresult* r = PQexec(c, "SET client_min_messages TO warning; DROP SCHEMA public CASCADE; CREATE SCHEMA public");
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
      }
      s = server::OpenPostgresStorage(dsn, 4, &error);
    }
    EXPECT_TRUE(s) << error;
    if (s) {
      // Migrate also runs when a second connection joins, so it has to cope with tables and rows
      // that are already there.
      EXPECT_TRUE(s->Migrate(&error)) << error;
    }
    return s;
  }

  // Account and mech text are derived from the nickname as "h-" and "snap-" plus the name, and
  // several tests rely on those forms. The id comes from the database. Failure is reported with
  // EXPECT, since a function returning a value cannot use ASSERT.
  int64_t Add(const std::string& nickname, int64_t point, int64_t reached, const std::string& country = "kr",
              bool snapshot = true) {
    server::NewPlayer p;
    p.account_hash = "h-" + nickname;
    p.nickname = nickname;
    p.nickname_key = server::NicknameKey(nickname);
    p.country = country;
    p.point = point;
    p.now_us = reached;
    // An empty snapshot stands for a player who has sent no mech. Such a player is ranked but is
    // no opponent for others.
    p.snapshot = snapshot ? "snap-" + nickname : "";
    int64_t id = 0;
    EXPECT_EQ(storage_->CreatePlayer(p, &id), StoreStatus::ok) << nickname;
    return id;
  }

  // A statement run beside the server's storage, as an operator's tool would; true when it succeeded.
  bool RawExec(const std::string& sql) {
    // Opens a connection of its own, so the statement passes by the Storage class and meets only
    // the rules the database itself keeps.
    if (GetParam() == "sqlite") {
      sqlite3* db = nullptr;
      bool ok = sqlite3_open(dir_.File("test.sqlite").c_str(), &db) == SQLITE_OK;
      ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
      // Closing is right in both cases: a failed open may still hand back a handle, and closing a
      // null one does nothing.
      sqlite3_close(db);
      return ok;
    }
    PGconn* c = PQconnectdb(PostgresDsn());
    PGresult* r = PQexec(c, ("SET client_min_messages TO error; " + sql).c_str());
    // Only a statement that returns no rows gives this status, so a SELECT would come back as
    // false here.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(c);
    return ok;
  }

  // Members are destroyed in reverse order, so the storage closes its files before the folder is
  // removed. Keep dir_ declared first.
  TempDir dir_;
  std::unique_ptr<server::Storage> storage_;
};

// The schema step runs three times over one row: once in SetUp before it exists, once here, and
// once more through the second connection.
TEST_P(StorageTest, MigrationIsRepeatableAndKeepsData) {
  Add("Keeper", 10, 1);
  std::string error;
  EXPECT_TRUE(storage_->Migrate(&error)) << error;
  auto again = Open(false);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->PlayerByNickname("Keeper"));
  EXPECT_TRUE(again->Healthy());
}

// Each half changes one thing only. First the account is new and the name differs from "Ace" just
// in case, so the key must clash. Then name and key are new and the account is the taken one.
TEST_P(StorageTest, NicknamesAndAccountsAreUnique) {
  Add("Ace", 0, 1);
  server::NewPlayer p;
  p.account_hash = "other";
  p.nickname = "ACE";
  p.nickname_key = server::NicknameKey("ACE");
  EXPECT_EQ(storage_->CreatePlayer(p, nullptr), StoreStatus::conflict);
  p.nickname = p.nickname_key = "fresh";
  p.account_hash = "h-Ace";
  EXPECT_EQ(storage_->CreatePlayer(p, nullptr), StoreStatus::conflict);
}

TEST_P(StorageTest, HostileTextIsStoredLiterally) {
  // The texts hold quotes, backslashes and the parameter marks of both databases, ? for SQLite and
  // $1 for PostgreSQL. They come back unchanged only if values are bound and never pasted into the
  // statement.
  const std::vector<std::string> texts = {"'); DROP TABLE players; --", "a?b$1", "x\" OR 1=1", "\\'\\", "한국어"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    server::NewPlayer p;
    p.account_hash = texts[i];
    p.nickname = texts[i];
    // The key is a plain counter, so it stays unique and the hostile text is tested in the other
    // columns.
    p.nickname_key = "k" + std::to_string(i);
    p.country = texts[i];
    p.snapshot = texts[i];
    p.now_us = int64_t(i);
    ASSERT_EQ(storage_->CreatePlayer(p, nullptr), StoreStatus::ok) << texts[i];
  }
  for (const std::string& t : texts) {
    const auto p = storage_->PlayerByAccount(t);
    ASSERT_TRUE(p) << t;
    EXPECT_EQ(p->nickname, t);
    EXPECT_EQ(p->country, t);
    EXPECT_EQ(storage_->PlayerSnapshot(p->id), t);
  }
  EXPECT_EQ(storage_->RankedTotal(), int64_t(texts.size()));
  int64_t user = 0;
  ASSERT_EQ(storage_->CreateUser("o'hara@example.com", "h'ash", 1, &user), StoreStatus::ok);
  EXPECT_EQ(storage_->UserByEmail("o'hara@example.com")->password_hash, "h'ash");
  // Pasted into a query this would match every user. As a bound value it matches no one.
  EXPECT_FALSE(storage_->UserByEmail("' OR '1'='1"));
}

TEST_P(StorageTest, RankingOrdersByPointThenEarlierReachThenId) {
  // The seed is fixed, but what the distributions draw may differ between standard libraries. The
  // expected order is therefore worked out from the stored rows and not written down.
  std::mt19937 rng(7);
  std::vector<server::PlayerRecord> expected;
  for (int i = 0; i < 37; ++i) {
    // Six points and four times give 24 pairs for 37 players, or 36 after the ban. Some must then
    // agree in both values, so the id is sure to be needed as the last tie breaker.
    const int64_t point = std::uniform_int_distribution<int>(0, 5)(rng) * 100;  // many ties
    const int64_t reached = std::uniform_int_distribution<int>(1, 4)(rng);      // ties here too
    Add("R" + std::to_string(i), point, reached);
  }
  ASSERT_EQ(storage_->SetBanned("R5", true), StoreStatus::ok);
  for (const auto& p : storage_->ListPlayers(0, 100)) {
    if (!p.banned) expected.push_back(p);
  }
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    // The negated point sorts high to low while time and id sort low to high, all in one tuple
    // comparison.
    return std::tuple(-a.point, a.reached_at, a.id) < std::tuple(-b.point, b.reached_at, b.id);
  });
  std::vector<server::RankRow> rows;
  // Ranks start at 1, and a page shorter than asked for ends the list. With 36 ranked players the
  // pages hold 10, 10, 10 and 6, and the loop stops after the fourth.
  for (int64_t first = 1;; first += 10) {
    const auto page = storage_->RankPage(first, 10);
    rows.insert(rows.end(), page.begin(), page.end());
    if (page.size() < 10) break;
  }
  ASSERT_EQ(rows.size(), expected.size());
  EXPECT_EQ(storage_->RankedTotal(), int64_t(expected.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].rank, int64_t(i + 1));
    EXPECT_EQ(rows[i].nickname, expected[i].nickname) << i;
    // The rank of a single player is worked out by another query than the page, and both must
    // break ties in the same way.
    EXPECT_EQ(storage_->RankOf(expected[i]), int64_t(i + 1)) << expected[i].nickname;
  }
}

TEST_P(StorageTest, RaisePointKeepsTheMaximumUnderConcurrentReports) {
  const int64_t a = Add("A", 0, 1), b = Add("B", 0, 1);
  std::vector<std::thread> threads;
  std::atomic<int> errors{0};
  // Eight threads write to the same two rows without any lock of their own, so the database has to
  // decide each raise in one step. Reading the point first and writing it afterwards would let a
  // lower value overwrite a higher one.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng{unsigned(t)};
      for (int i = 0; i < 100; ++i) {
        for (int64_t id : {a, b}) {
          const int64_t v = std::uniform_int_distribution<int>(0, 9999)(rng);
          if (storage_->RaisePoint(id, v, i) != StoreStatus::ok) ++errors;
        }
      }
      // These values lie above any random one, so A must end at 10000 + 7 = 10007 whichever thread
      // comes last.
      if (storage_->RaisePoint(a, 10000 + t, 1000) != StoreStatus::ok) ++errors;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(storage_->PlayerByNickname("A")->point, 10007);
  EXPECT_LE(storage_->PlayerByNickname("B")->point, 9999);
  // B gets 800 draws from 0 to 9999. That none of them reaches 9900 has a chance of about 0.99 to
  // the power of 800, or 3 in 10000, so a low result points to lost updates.
  EXPECT_GE(storage_->PlayerByNickname("B")->point, 9900);

  // A lower report is no error: the call succeeds and the stored point stays.
  ASSERT_EQ(storage_->RaisePoint(a, 5, 2000), StoreStatus::ok);
  EXPECT_EQ(storage_->PlayerByNickname("A")->point, 10007);
  // A lagging copy of the point: below it only the stored row is read; above it, the write decides.
  server::PlayerRecord after;
  // The last argument is the point the caller believes is stored. 9000 lies below 9500, so there
  // is nothing to write, and after brings the true 10007 back.
  ASSERT_EQ(storage_->RaisePoint(a, 9000, 2000, &after, 9500), StoreStatus::ok);
  EXPECT_EQ(after.point, 10007);
  // 10005 lies above the caller's 9500 but below the stored 10007, so the write is tried and
  // changes nothing.
  ASSERT_EQ(storage_->RaisePoint(a, 10005, 2000, &after, 9500), StoreStatus::ok);
  EXPECT_EQ(after.point, 10007);
  // Only a real raise moves reached_at, which decides ties in the ranking. Here the point becomes
  // 10010 and the time 2500.
  ASSERT_EQ(storage_->RaisePoint(a, 10010, 2500, &after, 9500), StoreStatus::ok);
  EXPECT_EQ(after.point, 10010);
  EXPECT_EQ(after.reached_at, 2500);
  ASSERT_EQ(storage_->SetBanned("A", true), StoreStatus::ok);
  EXPECT_EQ(storage_->RaisePoint(a, 20000, 3000), StoreStatus::refused);
  // The ban must also be noticed on the short way, where 50 lies below the known 9500 and only the
  // stored row is read. Otherwise a banned player's low reports would look accepted.
  EXPECT_EQ(storage_->RaisePoint(a, 50, 3000, nullptr, 9500), StoreStatus::refused);
  EXPECT_EQ(storage_->PlayerByNickname("A")->point, 10010);
  EXPECT_EQ(storage_->SetProfile(a, "us", "snap", 3000), StoreStatus::refused);
  EXPECT_EQ(storage_->RaisePoint(9999, 1, 1), StoreStatus::not_found);
}

TEST_P(StorageTest, CountryPointIsTheSumOfItsBestPlayers) {
  Add("K1", 300, 1, "kr");
  Add("K2", 200, 1, "kr");
  Add("K3", 100, 1, "kr");
  Add("J1", 450, 1, "jp");
  Add("U1", 450, 1, "us");
  Add("X1", 999, 1, "");  // no country: not in the country list
  Add("B1", 999, 1, "de");
  ASSERT_EQ(storage_->SetBanned("B1", true), StoreStatus::ok);
  // The last argument is how many players count per country. With 2, kr gets 300 + 200 = 500 and
  // K3's 100 is left out. Counting all three would give 600.
  const auto rows = storage_->CountryPage(1, 10, 2);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].country, "kr");
  EXPECT_EQ(rows[0].point, 500);
  EXPECT_EQ(rows[1].country, "jp");  // a tie goes by code
  EXPECT_EQ(rows[2].country, "us");
  EXPECT_EQ(rows[2].rank, 3);
  // The first argument is a rank starting at 1, so a page from rank 3 holds the last country
  // alone.
  EXPECT_EQ(storage_->CountryPage(3, 10, 2).at(0).country, "us");
}

TEST_P(StorageTest, OpponentCandidatesSkipMeBannedAndMechless) {
  const int64_t me = Add("Me", 1000, 1);
  Add("Near", 1010, 1);
  Add("Nearer", 1001, 1);
  Add("Far", 5000, 1);
  Add("NoMech", 1000, 1, "kr", false);
  Add("Banned", 1000, 1);
  ASSERT_EQ(storage_->SetBanned("Banned", true), StoreStatus::ok);

  // The window is 500 to 1500 around 1000, which leaves out Far at 5000. Near is 10 points away
  // and Nearer 1, so Nearer must come first although it was added later.
  const auto near = storage_->NearCandidates(me, 1000, 500, 1500, 10);
  ASSERT_EQ(near.size(), 2u);
  const auto found = storage_->OpponentsByIds(near);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(storage_->PlayerByNickname("Nearer")->id, near[0]);  // nearest first

  // With the two near players passed as already chosen, Far is the only one left who is not me,
  // not banned and has a mech.
  const auto random = storage_->RandomCandidates(me, near, 10);
  ASSERT_EQ(random.size(), 1u);
  EXPECT_EQ(storage_->OpponentsByIds(random).at(0).player.nickname, "Far");
  EXPECT_EQ(storage_->OpponentsByIds(random).at(0).snapshot, "snap-Far");
}

// What a process that keeps copies of mechs relies on: every rewrite of a player's mech raises
// its version, a seeded player's key is the shared record, and a shared record never changes.
TEST_P(StorageTest, MechKeysAndVersionsFollowEveryRewrite) {
  const int64_t own = Add("Own", 1000, 1);
  Add("NoMech", 1000, 1, "kr", false);
  // The shared record has to be there before a seeded player refers to it by its number.
  ASSERT_EQ(storage_->PutSampleSnapshot(77, "sample-77"), StoreStatus::ok);
  server::SeedPlayer seeded;
  seeded.account_hash = "h-Seeded";
  seeded.nickname = "Seeded";
  seeded.nickname_key = server::NicknameKey("Seeded");
  seeded.snapshot_ref = 77;
  int64_t added = 0;
  ASSERT_EQ(storage_->AddSeedPlayers({seeded}, &added), StoreStatus::ok);
  const int64_t sample_player = storage_->PlayerByNickname("Seeded")->id;
  const int64_t mechless = storage_->PlayerByNickname("NoMech")->id;

  // Looks up the key a player's mech is currently stored under. With no head found it gives a
  // default key, so the test goes on to report failures and does not read past an empty list.
  const auto key_of = [&](int64_t id) {
    const auto heads = storage_->OpponentHeadsByIds({id});
    EXPECT_EQ(heads.size(), 1u);
    return heads.empty() ? server::MechKey{} : heads[0].mech;
  };
  const auto text_of = [&](const server::MechKey& key) {
    const auto texts = storage_->MechTexts({key});
    EXPECT_EQ(texts.size(), 1u);
    return texts.empty() ? server::MechText{} : texts[0];
  };
  EXPECT_TRUE(storage_->OpponentHeadsByIds({mechless}).empty());
  // A mech the player sent himself is keyed by his own id, with the sample flag off.
  const server::MechKey first = key_of(own);
  EXPECT_FALSE(first.sample);
  EXPECT_EQ(first.id, own);
  EXPECT_EQ(text_of(first).text, "snap-Own");

  // Each rewrite raises the version, the same text again too; a point change does not.
  int64_t last = first.version;
  // The second round sends the same text again. The version must rise even then, because a process
  // keeping copies compares versions and never the texts.
  for (const char* text : {"snap-Own-2", "snap-Own-2", "snap-Own-3"}) {
    ASSERT_EQ(storage_->SetProfile(own, "jp", text, 5), StoreStatus::ok);
    const server::MechKey now = key_of(own);
    EXPECT_GT(now.version, last) << text;
    const server::MechText read = text_of(now);
    EXPECT_EQ(read.text, text);
    // The text comes back together with the version it was read at, so a copy is filed under what
    // was really read and not under what was asked for.
    EXPECT_EQ(read.key.version, now.version);
    last = now.version;
  }
  ASSERT_EQ(storage_->RaisePoint(own, 5000, 9), StoreStatus::ok);
  EXPECT_EQ(key_of(own).version, last);

  const server::MechKey sample = key_of(sample_player);
  EXPECT_TRUE(sample.sample);
  // The key names the shared record 77 and not the player, so all players on that record share one
  // copy.
  EXPECT_EQ(sample.id, 77);
  EXPECT_EQ(text_of(sample).text, "sample-77");
  // The same record again is fine; another text under its id is refused and changes nothing.
  EXPECT_EQ(storage_->PutSampleSnapshot(77, "sample-77"), StoreStatus::ok);
  EXPECT_EQ(storage_->PutSampleSnapshot(77, "another"), StoreStatus::conflict);
  EXPECT_EQ(text_of(sample).text, "sample-77");
  // The database itself holds to it, for tools and servers of other builds.
  EXPECT_FALSE(RawExec("UPDATE sample_snapshots SET snapshot = 'edited' WHERE id = 77"));
  EXPECT_EQ(text_of(sample).text, "sample-77");
  // This statement goes past the Storage class and says nothing of a version, yet the version must
  // rise. The database has to do that itself, or an edit made with another tool would leave stale
  // copies in use.
  ASSERT_TRUE(RawExec("UPDATE players SET snapshot = 'edited' WHERE nickname = 'Own'"));
  EXPECT_GT(key_of(own).version, last);
  EXPECT_EQ(text_of(key_of(own)).text, "edited");
  // A seeded player who sends his own mech leaves the shared record.
  ASSERT_EQ(storage_->SetProfile(sample_player, "kr", "mine", 6), StoreStatus::ok);
  // The key moves from record 77 to the player's own row, so copies held under the shared key stay
  // right for the other players on it.
  const server::MechKey mine = key_of(sample_player);
  EXPECT_FALSE(mine.sample);
  EXPECT_EQ(text_of(mine).text, "mine");
  EXPECT_EQ(text_of(sample).text, "sample-77");
}

TEST_P(StorageTest, UserTokensWorkOnceAndOnlyUntilTheyExpire) {
  int64_t user = 0;
  ASSERT_EQ(storage_->CreateUser("u@example.com", "hash", 1, &user), StoreStatus::ok);
  EXPECT_EQ(storage_->CreateUser("u@example.com", "hash", 1, nullptr), StoreStatus::conflict);
  ASSERT_EQ(storage_->AddUserToken(server::TokenKind::password_reset, "t1", user, 100), StoreStatus::ok);
  ASSERT_EQ(storage_->AddUserToken(server::TokenKind::password_reset, "t2", user, 100), StoreStatus::ok);
  ASSERT_EQ(storage_->AddUserToken(server::TokenKind::refresh, "r1", user, 100), StoreStatus::ok);

  // The failed try with the wrong kind must not use the token up: the next line still gets the
  // user from it.
  EXPECT_FALSE(storage_->ConsumeUserToken(server::TokenKind::refresh, "t1", 50));  // other kind
  EXPECT_EQ(storage_->ConsumeUserToken(server::TokenKind::password_reset, "t1", 50), user);
  EXPECT_FALSE(storage_->ConsumeUserToken(server::TokenKind::password_reset, "t1", 50));
  // Expiry is exclusive: a token that lasts until 100 is refused at 100 exactly.
  EXPECT_FALSE(storage_->ConsumeUserToken(server::TokenKind::password_reset, "t2", 100));  // expired
  ASSERT_EQ(storage_->RevokeUserTokens(server::TokenKind::refresh, user, 60), StoreStatus::ok);
  // At 60 the token would still have 40 to run, so only the revocation can explain the refusal.
  EXPECT_FALSE(storage_->ConsumeUserToken(server::TokenKind::refresh, "r1", 60));

  const int64_t generation = storage_->UserById(user)->token_generation;
  ASSERT_EQ(storage_->SetPassword(user, "new"), StoreStatus::ok);
  // Signed tokens carry the generation they were made with, so raising it with each new password
  // lets older ones be told apart.
  EXPECT_EQ(storage_->UserById(user)->token_generation, generation + 1);
  EXPECT_EQ(storage_->UserById(user)->password_hash, "new");

  EXPECT_FALSE(storage_->GetCloudSave(user));
  ASSERT_EQ(storage_->PutCloudSave(user, "first", 1), StoreStatus::ok);
  ASSERT_EQ(storage_->PutCloudSave(user, "second", 2), StoreStatus::ok);
  // A user has one save: the second Put replaces the first and does not clash with it.
  EXPECT_EQ(storage_->GetCloudSave(user), "second");
}

// The in-memory ranking against the database's own queries, after every kind of change, with the
// changes made through a second connection the board only learns of through the change feed.
TEST_P(StorageTest, RankBoardAgreesWithTheDatabaseThroughTheChangeFeed) {
  std::mt19937 rng(11);
  const char* countries[] = {"kr", "jp", "us", ""};
  std::vector<int64_t> ids;
  for (int i = 0; i < 60; ++i) {
    // The index fixes what each player lacks: every fifth, from B0 on, has no mech, and the
    // countries go round kr, jp, us and none. Nine points and three times for 60 players make ties
    // certain.
    ids.push_back(Add("B" + std::to_string(i), std::uniform_int_distribution<int>(0, 8)(rng) * 50,
                      std::uniform_int_distribution<int>(1, 3)(rng), countries[i % 4], i % 5 != 0));
  }
  const int64_t top_n = 3;
  // The board gets the address of top_n, so that variable must outlive it.
  server::RankBoard board(storage_.get(), &top_n, 0, 60'000'000);
  ASSERT_TRUE(board.Load());
  auto other = Open(false);  // another process, as far as the board can tell
  ASSERT_TRUE(other);

  // Lets the board catch up with the change feed and then compares every kind of answer with the
  // database's own queries. An ASSERT in here leaves only the lambda, so the test goes on, and the
  // trace text tells which stage failed.
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    board.CatchUp(1);
    EXPECT_EQ(board.Total(), storage_->RankedTotal());
    const auto expected = storage_->RankPage(1, 100);
    const auto got = board.Page(1, 100);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].nickname, expected[i].nickname) << i;
      EXPECT_EQ(got[i].point, expected[i].point) << i;
      EXPECT_EQ(got[i].country, expected[i].country) << i;
    }
    // The starts cover the first page, one that begins mid list, one near the end, and 200, where
    // there are no players left and both sides must return an empty page.
    for (int64_t first : {1, 7, 59, 200}) {
      const auto page = board.Page(first, 5);
      const auto want = storage_->RankPage(first, 5);
      ASSERT_EQ(page.size(), want.size()) << first;
      for (std::size_t i = 0; i < page.size(); ++i) EXPECT_EQ(page[i].nickname, want[i].nickname);
    }
    for (const auto& p : storage_->ListPlayers(0, 100)) {
      if (!p.banned) {
        EXPECT_EQ(board.RankOf(p), storage_->RankOf(p)) << p.nickname;
      }
    }
    const auto countries_want = storage_->CountryPage(1, 50, top_n);
    const auto countries_got = board.CountryPage(1, 50);
    ASSERT_EQ(countries_got.size(), countries_want.size());
    for (std::size_t i = 0; i < countries_got.size(); ++i) {
      EXPECT_EQ(countries_got[i].country, countries_want[i].country);
      EXPECT_EQ(countries_got[i].point, countries_want[i].point);
    }
    for (int64_t me : {ids[1], ids[17], ids[42]}) {
      // Nicknames were made from the index, so the position of the id in ids gives the name back.
      const auto p = *storage_->PlayerByNickname("B" + std::to_string(std::find(ids.begin(), ids.end(), me) - ids.begin()));
      // The lists are compared in order and not as sets, so the board must also break ties in
      // distance the way the database does.
      EXPECT_EQ(board.Nearest(me, p.point, p.point - 120, p.point + 120, 6),
                storage_->NearCandidates(me, p.point, p.point - 120, p.point + 120, 6));
    }
  };
  check("loaded");
  for (int round = 0; round < 40; ++round) {
    const int64_t id = ids[std::size_t(std::uniform_int_distribution<int>(0, 59)(rng))];
    // Many of these values lie below the stored point and change nothing, so the feed is tested
    // with real raises and empty ones mixed.
    ASSERT_EQ(other->RaisePoint(id, std::uniform_int_distribution<int>(0, 600)(rng), 100 + round), StoreStatus::ok)
        << id;
  }
  check("scores raised elsewhere");
  ASSERT_EQ(other->SetBanned("B3", true), StoreStatus::ok);
  ASSERT_EQ(other->SetBanned("B4", true), StoreStatus::ok);
  // Player 5 had no mech and came from jp, so this one change adds him to the opponents and moves
  // his points to another country.
  ASSERT_EQ(other->SetProfile(ids[5], "de", "snap", 1), StoreStatus::ok);  // a mech and a country
  ASSERT_EQ(other->SetProfile(ids[6], "", "snap", 1), StoreStatus::ok);    // leaves its country
  check("bans and profiles");
  // B4 stays banned, so the board has to bring back one player and keep the other out.
  ASSERT_EQ(other->SetBanned("B3", false), StoreStatus::ok);
  Add("Newcomer", 275, 500, "jp");
  check("unbanned and a new player");

  // An account's player comes from the board once the board has seen the account.
  server::NewPlayer far;
  // The account is a real SHA-256 in hex here and not the usual "h-" text, since ByAccount answers
  // for that form alone.
  far.account_hash = server::Sha256Hex("an account made elsewhere");
  far.nickname = far.nickname_key = "faraway";
  far.country = "us";
  far.point = 310;
  far.now_us = 600;
  int64_t far_id = 0;
  ASSERT_EQ(other->CreatePlayer(far, &far_id), StoreStatus::ok);
  // An empty answer means that the board does not know, not that there is no such account. A
  // caller has to ask the database before making a new player.
  EXPECT_FALSE(board.ByAccount(far.account_hash));  // not caught up yet: the database answers
  check("an account made elsewhere");
  auto found = board.ByAccount(far.account_hash);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, far_id);
  EXPECT_EQ(found->nickname, "faraway");
  EXPECT_EQ(found->country, "us");
  EXPECT_EQ(found->point, 310);
  ASSERT_EQ(other->RaisePoint(far_id, 990, 700), StoreStatus::ok);
  ASSERT_EQ(other->SetBanned("faraway", true), StoreStatus::ok);
  board.CatchUp(1);
  // A banned player drops out of the ranking but is still found by account, with the ban marked.
  // Both changes arrive in one catch up.
  found = board.ByAccount(far.account_hash);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->point, 990);
  EXPECT_TRUE(found->banned);
  EXPECT_FALSE(board.ByAccount(server::Sha256Hex("nobody's")));
  EXPECT_FALSE(board.ByAccount("h-B1"));  // not a SHA-256 in hex: never taken from the board

  // Random fill: other candidates only, each once.
  std::mt19937_64 r64(3);
  const auto some = board.RandomOthers(ids[1], {ids[2], ids[7]}, 30, r64);
  // A set drops repeats, so equal sizes mean that no id was drawn twice.
  EXPECT_EQ(std::set<int64_t>(some.begin(), some.end()).size(), some.size());
  for (int64_t id : some) {
    EXPECT_NE(id, ids[1]);
    EXPECT_NE(id, ids[2]);
    EXPECT_NE(id, ids[0]);  // no mech
  }
}

// Rate limits live in the database, so two processes spend from one bucket.
TEST_P(StorageTest, RateBucketsAreSharedBetweenProcesses) {
  auto other = Open(false);
  ASSERT_TRUE(other);
  server::RateLimiter mine(storage_.get()), theirs(other.get());
  int allowed = 0;
  // The arguments after the key are the bucket size, the refill per minute and the time in
  // seconds. The ten tries take turns between the two limiters at one moment, and 4 pass in all.
  // With a bucket each, 8 would pass.
  for (int i = 0; i < 10; ++i) allowed += (i % 2 ? mine : theirs).Allow("sign_in|ip|203.0.113.9", 4, 60, 1000.0);
  EXPECT_EQ(allowed, 4);
  // After 1.5 seconds at 60 a minute the empty bucket holds 1.5. This call takes one, and the
  // remaining half is too little for the other process on the next line.
  EXPECT_TRUE(mine.Allow("sign_in|ip|203.0.113.9", 4, 60, 1001.5));  // one a second comes back
  EXPECT_FALSE(theirs.Allow("sign_in|ip|203.0.113.9", 4, 60, 1001.5));
  EXPECT_TRUE(theirs.Allow("sign_in|ip|198.51.100.1", 4, 60, 1001.5));  // another key, its own bucket

  // The call returns what is stored afterwards and not what was passed in. When two processes
  // race, the loser thus learns the winner's value and both go on with the same one.
  EXPECT_EQ(storage_->PutMetaValueOnce("k", "first"), "first");
  EXPECT_EQ(other->PutMetaValueOnce("k", "second"), "first");
}

// The names are compared as text in SetUp, Open and RawExec, where anything but "sqlite" is taken
// as PostgreSQL, so a new backend needs changes there too. They also end up in the test names,
// which allow no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace server_test
