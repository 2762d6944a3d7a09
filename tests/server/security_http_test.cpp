// Hostile requests over real loopback HTTPS: SQL text in every string member of every action,
// forged or foreign credentials for every action on a player's data, oversized bodies and
// members, the nickname and country rules at their edges, and rate limits that a client cannot
// talk its way around. None gets through, and none costs the other players anything.
#include <zlib.h>

#include <fstream>
#include <set>

#include "server/crypto.h"
#include "server/packing.h"
#include "server/validation.h"
#include "server_test_support.h"

namespace server_test {
namespace {

using nlohmann::json;

const std::string kSnapshot = server::PackText(R"({"level":3,"mainUnitData":{"inven_head":null}})");
const std::string kGameData = server::PackText(R"({"coin":77,"nickname":"victim"})");

// gzip of `head` and then `spaces` spaces, made a block at a time: building the inflated text
// itself would raise this process's peak memory, which the test measures.
std::string GzipBomb(const std::string& head, size_t spaces) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  const std::string block(1 << 16, ' ');
  char buffer[1 << 16];
  const auto feed = [&](const std::string& data, int flush) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buffer);
      zs.avail_out = sizeof buffer;
      deflate(&zs, flush);
      out.append(buffer, sizeof buffer - zs.avail_out);
    } while (zs.avail_out == 0);
  };
  feed(head, Z_NO_FLUSH);
  for (size_t done = 0; done < spaces; done += block.size()) feed(block, Z_NO_FLUSH);
  feed(std::string(), Z_FINISH);
  deflateEnd(&zs);
  return out;
}

class SecurityHttpTest : public ServerFixture {
 protected:
  void Customize(server::Settings& s) override { s.rate_reset_burst = 1000; }

  // A player and a cloud user with data that the attacks must leave as they are.
  void MakeVictim() {
    victim_ = CreateAccount("Victim");
    ASSERT_EQ(Post("my_info_modify", {{"account", victim_}, {"country_code", "kr"}, {"save_data", kSnapshot}}).error(),
              "0");
    ASSERT_EQ(End(victim_, 4321).error(), "0");
    const Reply user = Post("auth_account_create", {{"email", "victim@example.com"}, {"password", "victim-pw"}});
    ASSERT_EQ(user.error(), "0");
    victimToken_ = user.body["id_token"];
    victimRefresh_ = user.body["refresh_token"];
    victimUserId_ = std::stoll(user.body["user_id"].get<std::string>());
    ASSERT_EQ(Post("game_data_modify",
                   {{"cloud_id", "victim@example.com"}, {"game_data", kGameData}, {"id_token", victimToken_}})
                  .error(),
              "0");
  }
  void ExpectVictimUntouched() {
    const Reply me = Post("my_info_get", {{"account", victim_}});
    ASSERT_EQ(me.error(), "0");
    EXPECT_EQ(me.body["nickname"], "Victim");
    EXPECT_EQ(me.body["point"], 4321);
    const Reply shown = Post("player_info_get", {{"nickname", "Victim"}});
    EXPECT_EQ(shown.body["save_data"], kSnapshot);
    EXPECT_EQ(shown.body["country_code"], "kr");
    EXPECT_EQ(Post("game_data_get", {{"cloud_id", "victim@example.com"}, {"id_token", victimToken_}}).body["game_data"],
              kGameData);
    EXPECT_EQ(Post("auth_sign_in", {{"email", "victim@example.com"}, {"password", "victim-pw"}}).error(), "0");
  }
  Reply End(const std::string& account, int64_t point) {
    return Post("battle_end_modify", {{"account", account}, {"old_point", 0}, {"diff_point", 0}, {"final_point", point}});
  }

  std::string victim_;
  std::string victimToken_;
  std::string victimRefresh_;
  int64_t victimUserId_ = 0;
};

// Every action with a request the client would send; members are overwritten per case.
std::vector<std::pair<std::string, json>> Requests(const std::string& account, const std::string& token) {
  return {
      {"zorvane_https_server_info_get", json::object()},
      {"account_create", {{"create_type", 2}, {"account", ""}, {"nickname", "Fresh"}}},
      {"my_info_get", {{"account", account}}},
      {"my_info_modify", {{"account", account}, {"country_code", "kr"}, {"save_data", kSnapshot}}},
      {"rank_list", {{"first_rank", 1}, {"count", 10}}},
      {"country_rank_list", {{"first_rank", 1}, {"count", 10}}},
      {"player_info_get", {{"nickname", "Victim"}}},
      {"battle_enemy_get", {{"account", account}, {"enemy_count", 5}}},
      {"battle_end_modify", {{"account", account}, {"old_point", 0}, {"diff_point", 1}, {"final_point", 1}}},
      {"auth_account_create", {{"email", "fresh@example.com"}, {"password", "secret1"}}},
      {"auth_sign_in", {{"email", "victim@example.com"}, {"password", "wrong-pw"}}},
      {"auth_token_refresh", {{"refresh_token", "not-a-live-token"}}},
      {"auth_sign_out", {{"refresh_token", "not-a-live-token"}}},
      {"auth_password_reset_send", {{"email", "nobody@example.com"}}},
      {"auth_password_reset_confirm", {{"reset_token", "not-a-live-token"}, {"new_password", "newpass1"}}},
      {"game_data_modify", {{"cloud_id", "attacker@example.com"}, {"game_data", kGameData}, {"id_token", token}}},
      {"game_data_get", {{"cloud_id", "attacker@example.com"}, {"id_token", token}}},
  };
}

TEST_F(SecurityHttpTest, SqlTextInEveryMemberOfEveryActionIsOnlyText) {
  MakeVictim();
  const std::string attacker = CreateAccount("Attacker");
  const Reply attackerUser = Post("auth_account_create", {{"email", "attacker@example.com"}, {"password", "attack-pw"}});
  ASSERT_EQ(attackerUser.error(), "0");
  const std::string token = attackerUser.body["id_token"];
  const size_t playersBefore = storage_->ListPlayers(0, 1000).size();

  const std::vector<std::string> payloads = {
      "' OR '1'='1",
      "' OR 1=1 --",
      "\" OR \"\"=\"",
      "'); DROP TABLE players; --",
      "'; DELETE FROM users; --",
      "' UNION SELECT account_hash, nickname FROM players --",
      "1; UPDATE players SET point = 999999999",
      "%' OR nickname LIKE '%",
      "?", "$1", "\\'", std::string("a\0b", 3),
      "victim@example.com' --",
  };
  // Members that take any text, or that the action ignores, may answer "0".
  const std::set<std::string> acceptsAnyText = {
      "account_create.account",     "account_create.create_type",    "auth_account_create.password",
      "auth_sign_out.refresh_token", "battle_end_modify.old_point", "battle_end_modify.diff_point"};
  int sent = 0;
  for (const auto& [action, request] : Requests(attacker, token)) {
    // Numbers too: the wire takes an integer as a numeric string.
    for (const auto& member : request.items()) {
      for (const std::string& evil : payloads) {
        json body = request;
        body[member.key()] = evil;
        const Reply r = Post(action, body);
        ++sent;
        SCOPED_TRACE(action + "." + member.key() + " = " + evil);
        ASSERT_EQ(r.status == 200 || r.status == 429, true) << r.status;
        EXPECT_NE(r.error(), "9");
        // Only free text is taken as it is: a password, a token to sign out, the ignored account.
        if (!acceptsAnyText.count(action + "." + member.key())) {
          EXPECT_NE(r.error(), "0") << "an injected value was taken as valid";
        }
      }
    }
  }
  EXPECT_GT(sent, 400);
  ExpectVictimUntouched();
  EXPECT_EQ(storage_->ListPlayers(0, 1000).size(), playersBefore + 1) << "only \"Fresh\", once";
  EXPECT_EQ(Post("rank_list", {{"first_rank", 1}, {"count", 10}}).body["rank_list"][0][1], "Victim");

  // A quote is allowed in an e-mail; it is stored and matched literally.
  ASSERT_EQ(Post("auth_account_create", {{"email", "o'brien@example.com"}, {"password", "quoted-pw"}}).error(), "0");
  EXPECT_EQ(Post("auth_sign_in", {{"email", "o'brien@example.com"}, {"password", "quoted-pw"}}).error(), "0");
  EXPECT_EQ(Post("auth_sign_in", {{"email", "o'brien@example.com' OR '1'='1"}, {"password", "quoted-pw"}}).error(),
            "111");
}

TEST_F(SecurityHttpTest, ForgedAccountIdsReachNoPlayerInAnyAction) {
  MakeVictim();
  std::string changed = victim_;
  changed.back() = changed.back() == 'A' ? 'B' : 'A';
  std::string upper = victim_;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::vector<json> forged = {
      "",
      " ",
      "Victim",                                      // the nickname is not the account
      changed,                                       // one character off
      victim_.substr(0, victim_.size() - 1),         // cut short
      victim_ + " ",                                 // padded
      victim_ + std::string(1, '\0'),                // with a NUL after it
      server::HashArenaAccountId(victim_),           // what a stolen database holds
      server::NewArenaAccountId(),                   // a fresh guess
      std::string(129, 'A'),
      json(nullptr),
      json(12345),
      json::array({victim_}),
  };
  if (upper != victim_) forged.push_back(upper);
  const std::pair<const char*, json> actions[] = {
      {"my_info_get", json::object()},
      {"my_info_modify", {{"country_code", "us"}, {"save_data", server::PackText(R"({"mainUnitData":{}})")}}},
      {"battle_enemy_get", {{"enemy_count", 10}}},
      {"battle_end_modify", {{"old_point", 0}, {"diff_point", 0}, {"final_point", 99999}}},
  };
  for (const auto& [action, extra] : actions) {
    for (const json& id : forged) {
      json body = extra;
      body["account"] = id;
      const Reply r = Post(action, body);
      SCOPED_TRACE(std::string(action) + " with " + id.dump());
      EXPECT_EQ(r.status, 200);
      EXPECT_TRUE(r.error() == "2" || r.error() == "1") << r.error();
    }
  }
  ExpectVictimUntouched();

  // Nobody can learn the id: no answer but account_create's own ever holds one or its hash.
  const std::string other = CreateAccount("Other");
  ASSERT_EQ(Post("my_info_modify", {{"account", other}, {"country_code", "jp"}, {"save_data", kSnapshot}}).error(), "0");
  for (const auto& [action, request] : Requests(other, victimToken_)) {
    const std::string text = Post(action, request).body.dump();
    EXPECT_EQ(text.find(victim_), std::string::npos) << action;
    EXPECT_EQ(text.find(server::HashArenaAccountId(victim_)), std::string::npos) << action;
  }
}

TEST_F(SecurityHttpTest, ForeignOrDoctoredTokensReachNoCloudSave) {
  MakeVictim();
  const Reply attacker = Post("auth_account_create", {{"email", "attacker@example.com"}, {"password", "attack-pw"}});
  ASSERT_EQ(attacker.error(), "0");
  const std::string own = attacker.body["id_token"];
  const int64_t attackerId = std::stoll(attacker.body["user_id"].get<std::string>());

  // The attacker's own token with the victim put into its claims, signature kept.
  const size_t dot1 = own.find('.'), dot2 = own.rfind('.');
  json claims = json::parse(*server::Base64UrlDecode(own.substr(dot1 + 1, dot2 - dot1 - 1)));
  claims["sub"] = victimUserId_;
  claims["email"] = "victim@example.com";
  claims["exp"] = claims["exp"].get<int64_t>() + 86400;  // and a day longer, so it is no copy of the victim's
  const std::string doctored = "v1." + server::Base64UrlEncode(claims.dump()) + own.substr(dot2);
  const std::string secret(40, 's');  // the fixture's key
  const auto sign = [&](const char* issuer, const char* audience, int64_t expires) {
    return server::TokenSigner(secret, issuer, audience)
        .Sign({victimUserId_, "victim@example.com", 0, 0, expires});
  };
  const int64_t later = std::time(nullptr) + 3600;
  const struct {
    const char* what;
    std::string token;
  } refused[] = {
      {"claims changed to the victim", doctored},
      {"no signature", own.substr(0, dot2 + 1)},
      {"signature of another token", doctored.substr(0, doctored.rfind('.')) + "." +
                                         victimToken_.substr(victimToken_.rfind('.') + 1)},
      {"right key, another audience", sign("steelrank-server", "steelrank-admin", later)},
      {"right key, another issuer", sign("someone-else", "steelrank-cloud", later)},
      {"right key, expired a second ago", sign("steelrank-server", "steelrank-cloud", std::time(nullptr) - 1)},
      {"the victim's refresh token", victimRefresh_},
      {"v2 prefix", "v2" + victimToken_.substr(2)},
      {"huge", std::string(5000, 'v')},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(Post("game_data_get", {{"cloud_id", "victim@example.com"}, {"id_token", r.token}}).error(), "5");
    EXPECT_EQ(Post("game_data_modify", {{"cloud_id", "victim@example.com"},
                                        {"game_data", server::PackText(R"({"coin":0})")},
                                        {"id_token", r.token}})
                  .error(),
              "5");
  }
  // An identity token is no refresh token.
  EXPECT_EQ(Post("auth_token_refresh", {{"refresh_token", victimToken_}}).error(), "113");
  EXPECT_NE(attackerId, victimUserId_);
  ExpectVictimUntouched();
}

TEST_F(SecurityHttpTest, OversizedBodiesAndMembersAreRefused) {
  MakeVictim();
  const size_t cap = size_t(settings_.max_body_bytes);
  for (const auto& [action, request] : Requests(victim_, victimToken_)) {
    // Padding in a member the action ignores: the size alone decides.
    json body = request;
    body["pad"] = std::string(cap, 'x');
    EXPECT_EQ(PostRaw(action, body.dump()).status, 413) << action;
  }
  // Just under the cap is read.
  json fits = {{"first_rank", 1}, {"count", 1}, {"pad", ""}};
  fits["pad"] = std::string(cap - fits.dump().size(), 'x');
  ASSERT_EQ(fits.dump().size(), cap);
  EXPECT_EQ(Post("rank_list", fits).error(), "0");

  // A chunked body was read whole past the cap, and a gzip body inflated without limit (50 MB
  // and a 190 KB gzip of 200 MB took the server to 200 and 540 MB). Both are refused before the
  // body is read: the game and the reset form send plain bodies with a length. A refused request
  // does nothing, whatever its body says.
  const json raise = {{"account", victim_}, {"old_point", 0}, {"diff_point", 0}, {"final_point", 5000}};
  auto client = Client();
  size_t offered = 0;
  auto chunked = client->Post(
      "/battle_end_modify",
      [&](size_t, httplib::DataSink& sink) {
        const std::string chunk = offered == 0 ? raise.dump() : std::string(65536, ' ');
        if (offered < cap * 8) {
          offered += chunk.size();
          return sink.write(chunk.data(), chunk.size());
        }
        sink.done();
        return true;
      },
      "application/json");
  if (chunked) {  // else the server closed on it while it was still sending
    EXPECT_EQ(chunked->status, 411);
  }

  const auto peakKb = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0L;
  };
  httplib::Headers gzipped = {{"Content-Encoding", "gzip"}};
  const std::string bombBody = GzipBomb(raise.dump(), size_t(256) << 20);
  ASSERT_LT(bombBody.size(), cap);
  const long peakBefore = peakKb();
  auto bomb = Client()->Post("/battle_end_modify", gzipped, bombBody, "application/json");
  if (bomb) {  // else closed on while sending, as above
    EXPECT_EQ(bomb->status, 415);
  }
  auto small = Client()->Post("/battle_end_modify", gzipped, *server::GzipCompress(raise.dump()), "application/json");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 415);
  EXPECT_LT(peakKb() - peakBefore, 64 * 1024) << "the bomb was inflated";
  EXPECT_EQ(Post("my_info_get", {{"account", victim_}}).body["point"], 4321) << "a refused request was carried out";

  // Members too long for what they are, inside a body that fits.
  const std::string long_text(100000, 'a');
  EXPECT_EQ(Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", long_text}}).error(), "101");
  EXPECT_EQ(Post("my_info_get", {{"account", long_text}}).error(), "2");
  EXPECT_EQ(Post("auth_account_create", {{"email", long_text + "@example.com"}, {"password", "secret1"}}).error(), "1");
  EXPECT_EQ(Post("auth_account_create", {{"email", "long@example.com"}, {"password", std::string(2000, 'p')}}).error(),
            "1");
  EXPECT_EQ(Post("auth_sign_in", {{"email", "victim@example.com"}, {"password", long_text}}).error(), "111");
  EXPECT_EQ(Post("auth_token_refresh", {{"refresh_token", long_text}}).error(), "113");
  EXPECT_EQ(Post("game_data_get", {{"cloud_id", "victim@example.com"}, {"id_token", long_text}}).error(), "5");
  // A snapshot over its own cap, though the body fits.
  const std::string bigSnapshot =
      server::Base64Encode(server::RandomBytes(size_t(settings_.max_snapshot_bytes) / 4 * 3 + 3));
  EXPECT_EQ(Post("my_info_modify", {{"account", victim_}, {"country_code", "kr"}, {"save_data", bigSnapshot}}).error(),
            "1");
  // Very many members.
  json wide = {{"first_rank", 1}, {"count", 1}};
  for (int i = 0; i < 20000; ++i) wide["k" + std::to_string(i)] = i;
  EXPECT_EQ(Post("rank_list", wide).error(), "0");
  ExpectVictimUntouched();
}

TEST_F(SecurityHttpTest, NicknameRulesHoldAtTheirEdges) {
  const struct {
    std::string nickname;
    const char* error;
  } cases[] = {
      {"ab", "0"},
      {"abcdefghijkl", "0"},                                   // 12
      {"abcdefghijklm", "101"},                                // 13
      {"강철기사강철기사강철기사", "0"},                       // 12 syllables, 36 bytes
      {"강철기사강철기사강철기사강", "101"},                   // 13
      {"가", "101"},
      {"ネコー", "0"},
      {"鋼鉄の騎士", "0"},
      {"ㅋㅋㅋ", "101"},                                       // jamo, not syllables
      {"zero\u200Bwidth", "101"},
      {"rtl\u202Eevil", "101"},
      {std::string("nul\0byte", 8), "101"},
      {"new\nline", "101"},
      {" lead", "101"},
      {"trail ", "101"},
      {"emoji\U0001F600", "101"},
      {"\u0430dmin", "101"},                                   // Cyrillic a
      {"\uFF21BC", "101"},                                     // fullwidth A
      {"e\u0301clair", "101"},                                 // combining accent
      {"<script>", "101"},
      {"a&b", "101"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", c.nickname}}).error(), c.error)
        << json(c.nickname).dump();
  }
  // Not UTF-8 at all: the body is not JSON text.
  EXPECT_EQ(PostRaw("account_create", "{\"create_type\":2,\"account\":\"\",\"nickname\":\"ab\xff\xfe\"}").status, 400);
  // Unique ignoring ASCII case only.
  EXPECT_EQ(Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", "AB"}}).error(), "100");
  EXPECT_EQ(Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", "ネコ"}}).error(), "0");
}

TEST_F(SecurityHttpTest, CountryCodesAreTwoLowerCaseLettersOrNone) {
  const std::string me = CreateAccount("Traveller");
  const struct {
    json country;
    const char* error;
  } cases[] = {
      {"kr", "0"},      {"", "0"},        {nullptr, "0"},  {"KR", "1"},  {"k", "1"},
      {"kor", "1"},     {"k1", "1"},      {" kr", "1"},    {"한국", "1"}, {std::string("k\0", 2), "1"},
      {12, "1"},        {json::object(), "1"}, {json::array({"kr"}), "1"}, {"'k", "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Post("my_info_modify", {{"account", me}, {"country_code", c.country}, {"save_data", kSnapshot}}).error(),
              c.error)
        << c.country.dump();
  }
  EXPECT_EQ(Post("player_info_get", {{"nickname", "Traveller"}}).body["country_code"], "");
}

class RateLimitSecurityTest : public SecurityHttpTest {
  void Customize(server::Settings& s) override {
    s.rate_reset_burst = 2;
    s.rate_sign_in_burst = 3;
  }
};

TEST_F(RateLimitSecurityTest, ResetMailsAreLimitedPerAddressAndPerEmail) {
  ASSERT_EQ(Post("auth_account_create", {{"email", "a@example.com"}, {"password", "secret1"}}).error(), "0");
  EXPECT_EQ(Post("auth_password_reset_send", {{"email", "a@example.com"}}).error(), "0");
  EXPECT_EQ(Post("auth_password_reset_send", {{"email", "nobody@example.com"}}).error(), "112");
  // Both known and unknown addresses spend the client's budget: probing for accounts is slow too.
  const Reply third = Post("auth_password_reset_send", {{"email", "a@example.com"}});
  EXPECT_EQ(third.status, 429);
  EXPECT_EQ(third.error(), "6");
  EXPECT_EQ(Post("auth_password_reset_send", {{"email", "other@example.com"}}).error(), "6");
}

TEST_F(RateLimitSecurityTest, AForwardedForHeaderDoesNotBuyANewBudget) {
  ASSERT_EQ(Post("auth_account_create", {{"email", "b@example.com"}, {"password", "secret1"}}).error(), "0");
  auto client = Client();
  int refused = 0;
  for (int i = 0; i < 6; ++i) {
    httplib::Headers headers = {{"X-Forwarded-For", "198.51.100." + std::to_string(i)}};
    auto res = client->Post("/auth_sign_in", headers,
                            json{{"email", "b@example.com"}, {"password", "wrong!!"}}.dump(), "application/json");
    ASSERT_TRUE(res);
    refused += res->status == 429;
  }
  EXPECT_EQ(refused, 3) << "the header is not trusted unless the server is told to";
}

class ForwardedRateLimitTest : public SecurityHttpTest {
  void Customize(server::Settings& s) override {
    s.rate_sign_in_burst = 3;
    s.trust_forwarded_for = true;
  }
};

TEST_F(ForwardedRateLimitTest, BehindAProxyTheEmailIsStillLimitedAcrossAddresses) {
  ASSERT_EQ(Post("auth_account_create", {{"email", "c@example.com"}, {"password", "secret1"}}).error(), "0");
  auto client = Client();
  std::vector<int> statuses;
  for (int i = 0; i < 5; ++i) {
    httplib::Headers headers = {{"X-Forwarded-For", "198.51.100." + std::to_string(i) + ", 10.0.0.1"}};
    auto res = client->Post("/auth_sign_in", headers,
                            json{{"email", "c@example.com"}, {"password", "wrong!!"}}.dump(), "application/json");
    ASSERT_TRUE(res);
    statuses.push_back(res->status);
  }
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 429, 429})) << "one guesser spread over many addresses";
  // Another account from one of those addresses still has its own budget.
  ASSERT_EQ(Post("auth_account_create", {{"email", "d@example.com"}, {"password", "secret1"}}).error(), "0");
  httplib::Headers headers = {{"X-Forwarded-For", "198.51.100.1"}};
  auto res = client->Post("/auth_sign_in", headers, json{{"email", "d@example.com"}, {"password", "secret1"}}.dump(),
                          "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

}  // namespace
}  // namespace server_test
