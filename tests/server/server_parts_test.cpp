// The server's building blocks: packed records, tokens, passwords, input checks, settings,
// the item table check and the seed import.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>

#include "server/crypto.h"
#include "server/identity_token.h"
#include "server/packing.h"
#include "server/item_table.h"
#include "server/mech_cache.h"
#include "server/seed_import.h"
#include "server/server_app.h"
#include "server/settings.h"
#include "server/validation.h"
#include "server_test_support.h"

namespace server_test {
namespace {

using nlohmann::json;

// The prefix check works for any text because base64 turns each three bytes into exactly four
// characters, so the header bytes 1f 8b 08 become H4sI whatever follows them. The Korean name in
// the text shows that bytes outside ASCII come back unchanged.
TEST(PackingTest, PackedTextIsGzipInBase64AndRoundTrips) {
  const std::string text = R"({"nickname":"강철의 기사","coin":5})";
  const std::string packed = server::PackText(text);
  EXPECT_EQ(packed.rfind("H4sI", 0), 0u);  // 1f 8b 08: a real gzip header
  EXPECT_EQ(packed.size() % 4, 0u);
  // The second argument caps the unpacked size in bytes, here 1 << 20 = 1048576. UnpackText gives
  // an optional, empty on refusal, so comparing it with a plain string also fails when unpacking
  // was refused.
  EXPECT_EQ(server::UnpackText(packed, 1 << 20), text);
  EXPECT_TRUE(server::IsPackedJsonObject(packed, 1 << 20));
}

// The cap has to hold on the unpacked side: a megabyte of one repeated letter packs into very
// little, so the packed length says nothing about what comes out. The limit is inclusive, so
// exactly big.size() passes and one byte less is refused.
TEST(PackingTest, UnpackRefusesBombsAndBrokenStreams) {
  const std::string big(1 << 20, 'x');
  const std::string packed = server::PackText(big);
  EXPECT_FALSE(server::UnpackText(packed, big.size() - 1));
  EXPECT_EQ(server::UnpackText(packed, big.size())->size(), big.size());

  const std::string gz = *server::GzipCompress("hello world, hello world");
  // A gzip stream ends in an 8 byte trailer with a checksum and a length. Cutting 6 bytes leaves
  // the compressed data whole but the trailer broken, and that must count as a failure and not as
  // a short success.
  EXPECT_FALSE(server::GzipDecompress(gz.substr(0, gz.size() - 6), 1 << 20));  // truncated
  EXPECT_FALSE(server::GzipDecompress(gz + "junk", 1 << 20));                  // trailing bytes
  EXPECT_FALSE(server::GzipDecompress("not gzip at all", 1 << 20));
  // Both texts are well-formed nested arrays, so only depth decides: 40 levels exceed the limit of
  // 32, and 8 levels fit.
  EXPECT_FALSE(server::ParseJsonLimited(std::string(40, '[') + std::string(40, ']'), 32));
  EXPECT_TRUE(server::ParseJsonLimited(std::string(8, '[') + std::string(8, ']'), 32));
}

TEST(PackingTest, Base64IsStrict) {
  EXPECT_EQ(server::Base64Encode("f"), "Zg==");
  EXPECT_EQ(server::Base64Encode("fo"), "Zm8=");
  EXPECT_EQ(server::Base64Encode("foo"), "Zm9v");
  EXPECT_EQ(server::Base64Decode("Zm8="), "fo");
  // Each text breaks one rule: missing padding, padding in the middle, a length that is no
  // multiple of four, leftover bits that are not zero, a character outside the alphabet, and too
  // few bits for one byte. "Zn==" matters because a lax decoder would read it as "f", the same as
  // "Zg==", and one value would then have two spellings.
  for (const char* bad : {"Zm8", "Zm=8", "Zm9v=", "Zn==", "Zm8*", "Z==="}) {
    EXPECT_FALSE(server::Base64Decode(bad)) << bad;
  }
  // Random bytes reach characters that plain words do not, including those where the URL alphabet
  // differs from the ordinary one. As 33 divides by three, this length needs no padding.
  const std::string bytes = server::RandomBytes(33);
  EXPECT_EQ(server::Base64UrlDecode(server::Base64UrlEncode(bytes)), bytes);
}

// Keys are given as sample flag, id and version. Find hands out a stored copy when its version is
// at least the one asked for, and Put must never replace a newer copy with an older one, or a slow
// reader would bring back a mech already rewritten.
TEST(MechCacheTest, ACopyServesOnlyItsVersionOrOlderAndTheBudgetHolds) {
  server::MechCache cache(32 * 64 * 1024);  // 64 KB a shard
  const auto text = [](const std::string& s) { return std::make_shared<const std::string>(s); };
  const server::MechKey own{false, 5, 3}, sample{true, 5, 0};
  EXPECT_EQ(cache.Find(own), nullptr);
  cache.Put(own, text("\"v3\""));
  cache.Put(sample, text("\"shared\""));
  // ASSERT stops the test here on a miss, since the next line dereferences the pointer.
  ASSERT_NE(cache.Find(own), nullptr);
  EXPECT_EQ(*cache.Find(own), "\"v3\"");
  EXPECT_EQ(*cache.Find({false, 5, 2}), "\"v3\"");  // a newer copy may serve an older pick
  EXPECT_EQ(cache.Find({false, 5, 4}), nullptr);    // an older one never a newer
  EXPECT_EQ(*cache.Find(sample), "\"shared\"");    // player 5 and sample record 5 are apart
  cache.Put({false, 5, 2}, text("\"v2\""));          // a slow reader's older text stays out
  EXPECT_EQ(*cache.Find(own), "\"v3\"");
  // Version 4 takes the place of version 3, so the lookup for version 4 that missed above now
  // hits.
  cache.Put({false, 5, 4}, text("\"v4\""));
  EXPECT_EQ(*cache.Find({false, 5, 4}), "\"v4\"");

  // Many records of 10 KB: the total stays under the budget and the last one put is there.
  const std::string big(10 * 1024, 'A');
  // 2000 records of 10 KB come to about 20 MB against a budget of 2 MB, so older records have to
  // go. Looking each one up right after its Put shows that making room does not throw out the
  // record just added.
  for (int64_t id = 100; id < 2100; ++id) {
    cache.Put({true, id, 0}, text(big));
    ASSERT_NE(cache.Find({true, id, 0}), nullptr) << id;
  }
  EXPECT_LE(cache.Bytes(), 32 * 64 * 1024);
  // At 64 KB a shard there is room for several 10 KB records. A count above 32 means that at least
  // one of the 32 shards holds more than one, so the budget is used and not just respected.
  EXPECT_GT(cache.Count(), 32);
  // A budget of zero turns the cache off: Put keeps nothing and Find misses, so a caller has to be
  // ready to read the text elsewhere.
  server::MechCache none(0);
  none.Put(own, text("\"v3\""));
  EXPECT_EQ(none.Find(own), nullptr);
  EXPECT_EQ(none.Count(), 0);
}

TEST(MechCacheTest, MechJsonIsTheTextAsAJsonString) {
  // The samples cover a base64 text, an empty one, and one with quotes, a backslash, a control
  // character and Korean letters. Parsing the result back proves the escaping whichever way
  // MechJson writes it.
  for (const std::string& text : {std::string("H4sIAAAA+/=="), std::string(), std::string("say \"hi\" \\ \x01 \xea\xb0\x95")}) {
    EXPECT_EQ(json::parse(server::MechJson(text)).get<std::string>(), text);
  }
  // The exact form is pinned here: slash, plus and equals sign stay unescaped, so a base64 text
  // only gains its two quotes.
  EXPECT_EQ(server::MechJson("H4sI+/=="), "\"H4sI+/==\"");
}

TEST(TokenTest, OnlyAnIntactUnexpiredTokenOfThisServerVerifies) {
  const server::TokenSigner signer(std::string(40, 'k'), "iss", "aud");
  // The values are user id, email, generation, issue time and expiry time. Verify takes the
  // current time as an argument, so expiry can be tested without waiting.
  const std::string token = signer.Sign({42, "a@b.cd", 3, 100, 200});
  server::TokenCheck why;
  const auto claims = signer.Verify(token, 150, &why);
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->user_id, 42);
  EXPECT_EQ(claims->email, "a@b.cd");
  EXPECT_EQ(claims->generation, 3);

  // Expiry is exclusive: a token that ends at 200 is good at 150 and already refused at 200.
  EXPECT_FALSE(signer.Verify(token, 200, &why));
  EXPECT_EQ(why, server::TokenCheck::expired);
  EXPECT_FALSE(server::TokenSigner(std::string(40, 'x'), "iss", "aud").Verify(token, 150, &why));
  EXPECT_EQ(why, server::TokenCheck::bad_signature);
  // This signer has the same secret, so the signature fits and the check gets as far as the
  // audience. The reason must name that and not the signature.
  EXPECT_FALSE(server::TokenSigner(std::string(40, 'k'), "iss", "other").Verify(token, 150, &why));
  EXPECT_EQ(why, server::TokenCheck::wrong_audience);

  // A payload edited to another user keeps the old signature, which no longer fits.
  const std::size_t dot1 = token.find('.'), dot2 = token.rfind('.');
  // The payload has the same fields as the signed one but with sub 1 instead of 42. Cutting at the
  // last dot keeps that dot and the old signature, so the token is well formed and only the
  // signature can give it away.
  const std::string edited = "v1." + server::Base64UrlEncode(R"({"iss":"iss","aud":"aud","sub":1,"email":"a@b.cd",)"
                                                            R"("gen":3,"iat":100,"exp":200})") +
                             token.substr(dot2);
  EXPECT_FALSE(signer.Verify(edited, 150, &why));
  EXPECT_EQ(why, server::TokenCheck::bad_signature);
  // The text before the first dot alone, and an empty text, must give an empty result and not
  // throw. The reason pointer may be left out.
  EXPECT_FALSE(signer.Verify(token.substr(0, dot1), 150));
  EXPECT_FALSE(signer.Verify("", 150));
}

TEST(PasswordTest, HashesAreSaltedAndVerifyOnlyTheRightPassword) {
  // The second argument is the iteration count. Each call draws its own salt, so equal passwords
  // give different records, and a check has to go through VerifyPassword and not through comparing
  // hashes.
  const std::string a = server::HashPassword("secret1", 1000), b = server::HashPassword("secret1", 1000);
  EXPECT_NE(a, b);
  EXPECT_TRUE(server::VerifyPassword("secret1", a));
  EXPECT_TRUE(server::VerifyPassword("secret1", b));
  EXPECT_FALSE(server::VerifyPassword("secret2", a));
  // Stored text that no call of HashPassword made, whether it has the right outer shape or none at
  // all, is simply a wrong password and not an error.
  EXPECT_FALSE(server::VerifyPassword("secret1", "pbkdf2-sha256$1000$AAAA$AAAA"));
  EXPECT_FALSE(server::VerifyPassword("secret1", "plain"));
}

TEST(ValidationTest, NicknamesCountryCodesAndEmails) {
  // Length is counted in characters and not in bytes: the five katakana letters take 15 bytes and
  // pass, while the limit lies at 12, which "twelve_chars" just meets.
  for (const char* ok : {"ab", "Pilot_1", "a-b", "강철기사", "ガンダムー", "钢铁", "twelve_chars"}) {
    EXPECT_TRUE(server::IsValidNickname(ok)) << ok;
  }
  // The thirteen letter name is one over the limit. The last two are not valid UTF-8: ff and fe
  // never occur in it, and e2 80 is the start of a three byte character that is cut off.
  for (const char* bad : {"a", "", "thirteen_char", "with space", "<i>", "a\nb", "é", "\xff\xfe", "abc\xe2\x80"}) {
    EXPECT_FALSE(server::IsValidNickname(bad)) << bad;
  }
  // Only letters with a case change, so the Korean part stays as it is. This key, not the name as
  // typed, is what the uniqueness of names rests on.
  EXPECT_EQ(server::NicknameKey("AbC_강"), "abc_강");
  EXPECT_TRUE(server::IsValidCountryCode("kr"));
  for (const char* bad : {"KR", "k", "kor", "k1", ""}) EXPECT_FALSE(server::IsValidCountryCode(bad)) << bad;
  EXPECT_EQ(server::NormalizeEmail(" Me@Mail.Example "), "me@mail.example");
  for (const char* bad : {"me", "@mail.com", "me@", "me@mail", "me@.com", "me@mail..com", "m e@x.com", "me@x.com.",
                          "a\"b@x.com", "ü@x.com"}) {
    EXPECT_FALSE(server::NormalizeEmail(bad)) << bad;
  }
  EXPECT_TRUE(server::IsAcceptablePassword("123456"));
  EXPECT_FALSE(server::IsAcceptablePassword("12345"));
  EXPECT_TRUE(server::IsAcceptablePassword("여섯글자비번"));
}

TEST(SettingsTest, CommandLineOverridesTheConfigFile) {
  TempDir dir;
  const std::string config = dir.File("server.json");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // LoadSettings reads it.
  std::ofstream(config) << R"({"https_port": 9443, "data_dir": "/var/lib/steelrank", "threads": 4})";
  server::Settings s;
  std::vector<std::string> positional;
  std::string error;
  // Here --threads comes before --config and still wins with 12 over the file's 4, so the source
  // decides and not the order. Both --name=value and --name value are understood, and an option
  // that is no setting, such as --limit, passes through with its value in its place.
  ASSERT_TRUE(server::LoadSettings({"admin", "--threads=12", "--config", config, "list", "--limit", "5"}, &s,
                                   &positional, &error))
      << error;
  EXPECT_EQ(s.https_port, 9443);
  EXPECT_EQ(s.threads, 12);
  // Neither this path nor the public address below is set in the file. They are derived from
  // data_dir and https_port, and that has to happen after file and command line are merged.
  EXPECT_EQ(s.sqlite_path, "/var/lib/steelrank/steelrank.sqlite");
  EXPECT_EQ(s.public_base_url, "https://localhost:9443/");
  EXPECT_EQ(positional, (std::vector<std::string>{"admin", "list", "--limit", "5"}));

  const struct {
    std::vector<std::string> args;
    const char* why;
  } refused[] = {
      {{"--public-base-url=http://example.com/"}, "not https"},
      {{"--public-base-url=https://example.com"}, "no trailing slash"},
      {{"--public-base-url=https://user@example.com/"}, "user info"},
      {{"--token-secret=abc"}, "secret on the command line"},
      {{"--threads=many"}, "not a number"},
      {{"--https-port=70000"}, "port range"},
      {{"--max-game-data-bytes=999999999"}, "above the body cap"},
  };
  // Each case starts from fresh settings, so nothing a refused call may have stored can affect the
  // next one.
  for (const auto& r : refused) {
    server::Settings t;
    std::vector<std::string> p;
    EXPECT_FALSE(server::LoadSettings(r.args, &t, &p, &error)) << r.why;
  }
  // Opening the file again empties it first, so the misspelled key is all it holds. An unknown key
  // must stop the load and be named in the error, or a typing mistake would silently leave a
  // default in force.
  std::ofstream(config) << R"({"http_prot": 80})";
  server::Settings t;
  EXPECT_FALSE(server::LoadSettings({"--config", config}, &t, &positional, &error));
  EXPECT_NE(error.find("http_prot"), std::string::npos);
}

TEST(SettingsTest, TokenSecretIsMadeOncePrivateAndReused) {
  TempDir dir;
  server::Settings s;
  // The folder "keys" does not exist yet, so the call has to make it as well as the file.
  s.token_secret_file = dir.File("keys/token-secret");
  std::string first, second, error;
  ASSERT_TRUE(server::LoadOrCreateTokenSecret(s, &first, &error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(s.token_secret_file.c_str(), &st), 0);
  // The mask keeps the permission bits alone: read and write for the owner, nothing for the group
  // or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_GE(first.size(), 64u);
  // The second call reads the file instead of drawing a new secret. Otherwise each restart would
  // turn away every token signed before it.
  ASSERT_TRUE(server::LoadOrCreateTokenSecret(s, &second, &error));
  EXPECT_EQ(first, second);

  ::chmod(s.token_secret_file.c_str(), 0644);
  // The content is unchanged, but with 0644 other accounts on the machine can read it, and that
  // alone is a reason to refuse.
  EXPECT_FALSE(server::LoadOrCreateTokenSecret(s, &second, &error));
  s.token_secret = "too short";
  EXPECT_FALSE(server::LoadOrCreateTokenSecret(s, &second, &error));
}

// A process that brings another secret than the one the database has seen is refused.
TEST(SettingsTest, ProcessesOnOneDatabaseMustShareTheTokenSecret) {
  TempDir dir;
  std::string error;
  auto storage = server::OpenSqliteStorage(dir.File("meta.sqlite"), &error);
  ASSERT_TRUE(storage && storage->Migrate(&error)) << error;
  const std::string first(40, 'a'), other(40, 'b');
  // On a new database the first call records a fingerprint of the secret and later calls compare
  // with it.
  EXPECT_TRUE(server::CheckSharedSecret(*storage, first, &error)) << error;
  EXPECT_TRUE(server::CheckSharedSecret(*storage, first, &error)) << error;  // the next process
  EXPECT_FALSE(server::CheckSharedSecret(*storage, other, &error));
  EXPECT_NE(error.find("forget-token-secret"), std::string::npos) << error;
  const auto stored = storage->MetaValue("token_secret_fingerprint");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find(first), std::string::npos);  // not the secret itself
  // Forgetting clears the record, so the next process to start sets the new one. From then on the
  // former secret is the one refused.
  ASSERT_TRUE(server::ForgetSharedSecret(*storage));
  EXPECT_TRUE(server::CheckSharedSecret(*storage, other, &error)) << error;
  EXPECT_FALSE(server::CheckSharedSecret(*storage, first, &error));
}

// Several processes share a PostgreSQL arena: none may make up a secret of its own.
TEST(SettingsTest, OnPostgresTheTokenSecretMustBeConfigured) {
  TempDir dir;
  server::Settings s;
  // A connection string that is set is enough to choose the PostgreSQL rules. Nothing connects
  // here, so the host need not exist.
  s.postgres_conninfo = "host=/nonexistent dbname=x";
  s.token_secret_file = dir.File("token-secret");
  std::string secret, error;
  EXPECT_FALSE(server::LoadOrCreateTokenSecret(s, &secret, &error));
  EXPECT_NE(error.find("same token secret"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(s.token_secret_file));  // nothing made up
  s.token_secret = std::string(40, 'k');
  ASSERT_TRUE(server::LoadOrCreateTokenSecret(s, &secret, &error)) << error;
  EXPECT_EQ(secret, s.token_secret);
  // A secret file put there by the operator (the same on every host) is taken.
  s.token_secret.clear();
  {
    // The file holds 65 bytes and the secret read back has 64: the line end that editors and echo
    // leave is not part of it.
    std::ofstream(s.token_secret_file) << std::string(64, 'f') << "\n";
  }
  ::chmod(s.token_secret_file.c_str(), 0600);
  ASSERT_TRUE(server::LoadOrCreateTokenSecret(s, &secret, &error)) << error;
  EXPECT_EQ(secret, std::string(64, 'f'));
}

// The seed file the game's player generator writes (steelrank-players --count 60 --seed 1).
const std::string kSeedFixture = std::string(STEELRANK_TEST_DIR) + "/fixtures/seed_players.jsonl";

// The table is loaded once, on first use, and shared by the tests below. If loading fails, the
// failure is recorded and an empty table stands in, so callers always get a valid reference.
// EXPECT is used because ASSERT cannot return from a lambda that gives back a value.
const server::ItemTable& GameItemTable() {
  static const server::ItemTable table = [] {
    std::string error;
    auto t = server::ItemTable::Load(server::Settings().item_table_file, &error);
    EXPECT_TRUE(t) << error;
    return t ? *t : server::ItemTable::FromIds({});
  }();
  return table;
}

TEST(ItemTableTest, MechsMayHoldOnlyItemsOfTheGamesTable) {
  const server::ItemTable& items = GameItemTable();
  // The number is pinned to the table in use, so adding or removing an item there means changing
  // it here too.
  EXPECT_EQ(items.size(), 77u);
  EXPECT_TRUE(items.Has(11001));
  EXPECT_FALSE(items.Has(99999));
  const auto mech = [](json slots) { return json{{"level", 1}, {"mainUnitData", std::move(slots)}}; };
  // The refused cases are an unknown id, an id given as text, a slot without an id, a slot that is
  // a bare number and a record with no mainUnitData. An empty slot may be null or hold id 0, and a
  // mech with no slots at all is accepted.
  const struct {
    json record;
    bool known;
  } cases[] = {
      {mech({{"inven_head", {{"itemID", 11001}, {"partsType", 1}}}, {"inven_backpack", nullptr}}), true},
      {mech({{"inven_head", {{"itemID", 0}, {"partsType", 0}}}}), true},  // the empty form of a slot
      {mech(json::object()), true},
      {mech({{"inven_leg", {{"itemID", 14999}, {"partsType", 4}}}}), false},
      {mech({{"inven_sword", {{"itemID", "18001"}, {"partsType", 8}}}}), false},
      {mech({{"inven_weapon", {{"partsType", 6}}}}), false},
      {mech({{"inven_subWeapon", 17001}}), false},
      {json{{"level", 1}}, false},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_EQ(items.MechItemsKnown(c.record, &reason), c.known) << c.record.dump();
    // The reason is filled exactly when the record is refused.
    EXPECT_EQ(reason.empty(), c.known) << reason;
  }
  std::string error;
  EXPECT_FALSE(server::ItemTable::Load("/nonexistent/zv_itemParamList.json", &error));
  EXPECT_NE(error.find("/nonexistent"), std::string::npos);
}

TEST(SeedImportTest, TheGeneratorsFileGivesAFreshArenaItsPlayersAndASecondImportFindsTheNamesTaken) {
  TempDir dir;
  std::string error;
  auto storage = server::OpenSqliteStorage(dir.File("seed.sqlite"), &error);
  ASSERT_TRUE(storage && storage->Migrate(&error)) << error;
  const server::Settings settings;
  server::SeedImportResult r;
  // INT64_MAX serves as no limit.
  ASSERT_TRUE(server::ImportSeedFile(*storage, kSeedFixture, INT64_MAX, GameItemTable(), settings,
                                     server::SystemClock(), &r, &error))
      << error;
  EXPECT_EQ(r.made, 60);
  EXPECT_EQ(r.rejected, 0);
  EXPECT_EQ(storage->RankedTotal(), 60);
  int64_t top = 0, low = INT64_MAX;
  for (const auto& p : storage->ListPlayers(0, 100)) {
    EXPECT_TRUE(p.sample && p.has_snapshot && !p.banned) << p.nickname;
    EXPECT_TRUE(server::IsValidCountryCode(p.country)) << p.country;
    const auto text = server::UnpackText(*storage->PlayerSnapshot(p.id), 1 << 20);
    ASSERT_TRUE(text);
    // The ordered parser keeps fields as they stand in the text, while plain json sorts them by
    // name. Only with it does the check on the first key below say anything about the stored
    // order.
    const auto record = nlohmann::ordered_json::parse(*text);
    std::string reason;
    EXPECT_TRUE(GameItemTable().MechItemsKnown(json::parse(*text), &reason)) << reason;
    EXPECT_EQ(record.begin().key(), "level");  // the record's own field order
    top = std::max(top, p.point);
    low = std::min(low, p.point);
  }
  // From beginners to the top of a ladder.
  EXPECT_LT(low, 500);
  EXPECT_GT(top, 15000);
  // No player is left out by the id 0 and the empty list, so getting all 60 back shows that each
  // one can be drawn as an opponent.
  EXPECT_EQ(storage->RandomCandidates(0, {}, 100).size(), 60u);

  // The result object still holds the 60 of the first run. That made is 0 afterwards shows that it
  // is reset and not added to. Names already taken are no failure of the import, so the call still
  // returns true.
  ASSERT_TRUE(server::ImportSeedFile(*storage, kSeedFixture, 10, GameItemTable(), settings, server::SystemClock(),
                                     &r, &error));
  EXPECT_EQ(r.made, 0);
  EXPECT_EQ(r.taken, 60) << "names are unique, ignoring case; no limit counts refused lines";
  EXPECT_FALSE(server::ImportSeedFile(*storage, dir.File("missing.jsonl"), 10, GameItemTable(), settings,
                                      server::SystemClock(), &r, &error));
  EXPECT_NE(error.find("missing.jsonl"), std::string::npos);
}

TEST(SeedImportTest, LinesThatAreNoPlayerAreSkippedAndTheRestImported) {
  TempDir dir;
  std::string error;
  auto storage = server::OpenSqliteStorage(dir.File("seed.sqlite"), &error);
  ASSERT_TRUE(storage && storage->Migrate(&error)) << error;
  std::ifstream fixture(kSeedFixture);
  std::string good;
  ASSERT_TRUE(std::getline(fixture, good));
  const json base = json::parse(good);
  // Builds a copy of the good line with one field changed, or removed when the value is null. The
  // valid replacement name, at most eight characters, is set first, so a change to "nickname"
  // itself still wins.
  const auto with = [&](const char* key, json value) {
    json line = base;
    line["nickname"] = "Other" + std::to_string(line.dump().size() % 1000);
    if (value.is_null()) line.erase(key);
    else line[key] = std::move(value);
    return line.dump();
  };
  // Everything in this mech is valid but one item id, so the line can only be refused by the item
  // table.
  json unknownItem = base["arenaSaveData"];
  unknownItem["mainUnitData"]["inven_leg"]["itemID"] = 14999;
  const std::string lines[] = {
      "not json",
      "[1,2]",
      with("nickname", "<b>x</b>"),
      with("nickname", "ThisNameIsTooLong"),
      with("country", "KOR"),
      with("point", -1),
      with("point", "many"),
      with("arenaSaveData", nullptr),
      with("arenaSaveData", json{{"level", 3}}),
      with("arenaSaveData", unknownItem),
  };
  std::stringstream in;
  for (const auto& l : lines) in << l << "\n";
  in << "\n" << good << "\n" << with("nickname", "Second") << "\n" << with("nickname", "Third") << "\n";
  // The ten bad lines are rejected, the blank one passed over, and the good line and "Second" make
  // two players. That meets the limit, so "Third" is never read and lines is 10 + 2 = 12.
  const auto r = server::ImportSeedPlayers(*storage, in, 2, GameItemTable(), server::Settings(), server::SystemClock());
  EXPECT_EQ(r.rejected, int64_t(std::size(lines)));
  EXPECT_EQ(r.made, 2) << "the limit counts players made";
  EXPECT_EQ(r.lines, int64_t(std::size(lines)) + 2) << "the blank line is no line; reading stops at the limit";
  ASSERT_EQ(storage->RankedTotal(), 2);
  EXPECT_TRUE(storage->PlayerByNickname(base["nickname"].get<std::string>()));
}

// The bulk seed: many players on a few shared mech records, unique names, each mech whole.
TEST(SeedImportTest, BulkSeedMakesManyUniquePlayersOnSharedRecords) {
  TempDir dir;
  std::string error;
  auto storage = server::OpenSqliteStorage(dir.File("bulk.sqlite"), &error);
  ASSERT_TRUE(storage && storage->Migrate(&error)) << error;
  const server::Settings settings;
  server::BulkSeedOptions o;
  // 2500 players share 20 mech records and three threads make them, so names must be unique across
  // threads and not only within one.
  o.count = 2500;
  o.pool = 20;
  o.jobs = 3;
  std::atomic<int64_t> last_progress{0};  // called from the seeding threads
  auto r = server::BulkSeedPlayers(
      *storage, kSeedFixture, o, GameItemTable(), settings, server::SystemClock(),
      [&](int64_t made) {
        // Reports may arrive out of order, so the loop only ever raises the value: if 1000 comes
        // in after 1500, the condition is false at once. When another thread gets in between, the
        // failed exchange reloads seen and the test is made again.
        for (int64_t seen = last_progress; seen < made && !last_progress.compare_exchange_weak(seen, made);) {
        }
      },
      &error);
  ASSERT_FALSE(r.storage_failed) << error;
  EXPECT_EQ(r.made, 2500);
  EXPECT_EQ(last_progress, 2500);
  EXPECT_EQ(storage->RankedTotal(), 2500);
  std::set<std::string> keys;
  for (const auto& p : storage->ListPlayers(0, 5000)) {
    EXPECT_TRUE(server::IsValidNickname(p.nickname)) << p.nickname;
    // Collecting the keys and not the names also catches two names that differ only in case.
    keys.insert(server::NicknameKey(p.nickname));
    EXPECT_TRUE(p.sample && p.has_snapshot) << p.nickname;
  }
  EXPECT_EQ(keys.size(), 2500u);
  // A shared record reads as the player's own, through every path that hands mechs out.
  std::string snapshot;
  // Skips 1234 players and takes one, so the sample comes from the middle of the run and not from
  // its edges.
  const auto some = storage->PlayerByNickname(storage->ListPlayers(1234, 1).at(0).nickname, &snapshot);
  ASSERT_TRUE(some);
  const auto text = server::UnpackText(snapshot, 1 << 20);
  ASSERT_TRUE(text);
  std::string reason;
  EXPECT_TRUE(GameItemTable().MechItemsKnown(json::parse(*text), &reason)) << reason;
  EXPECT_EQ(storage->OpponentsByIds({some->id}).at(0).snapshot, snapshot);

  // A second run adds new names after the first run's.
  o.count = 300;
  // No progress callback is given this time, which is allowed.
  r = server::BulkSeedPlayers(*storage, kSeedFixture, o, GameItemTable(), settings, server::SystemClock(), nullptr,
                              &error);
  EXPECT_EQ(r.made, 300);
  EXPECT_EQ(storage->RankedTotal(), 2800);
}

}  // namespace
}  // namespace server_test
