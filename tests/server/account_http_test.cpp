// The e-mail account service and the cloud save over real loopback HTTPS.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "server/crypto.h"
#include "server/packing.h"
#include "server_test_support.h"

namespace server_test {
namespace {

using nlohmann::json;

// Each test posts one JSON body per action and judges the answer mostly by its error code string,
// where "0" is success. SignUp yields the id_token and refresh_token that the later calls spend:
// Save and Load present the id_token, and the refresh and sign-out actions take the other. Reset
// tokens come back through files, which Outbox reads and ResetTokenFromMail searches. Expiry and
// refill are tested by moving clock_.offset_us instead of waiting, and storage_ is read directly
// where the wire does not show what was stored.
const std::string kGameData = server::PackText(R"({"isTutorialState":false,"coin":1234,"nickname":"강철"})");

class AccountHttpTest : public ServerFixture {
 protected:
  json SignUp(const std::string& email, const std::string& password = "secret1") {
    const Reply r = Post("auth_account_create", {{"email", email}, {"password", password}});
    EXPECT_EQ(r.error(), "0") << email;
    return r.body;
  }
  // A null token leaves id_token out of the body altogether instead of sending a JSON null; the
  // "missing token" case relies on this. Load does the same.
  Reply Save(const std::string& cloud_id, const json& token, const std::string& data = kGameData) {
    json body = {{"cloud_id", cloud_id}, {"game_data", data}};
    if (!token.is_null()) body["id_token"] = token;
    return Post("game_data_modify", body);
  }
  Reply Load(const std::string& cloud_id, const json& token) {
    json body = {{"cloud_id", cloud_id}};
    if (!token.is_null()) body["id_token"] = token;
    return Post("game_data_get", body);
  }
  std::vector<std::string> Outbox() {
    std::vector<std::string> mails;
    // Iterating a directory that does not exist would throw, and before the first mail there may
    // be none, so that counts as an empty outbox.
    if (!std::filesystem::exists(settings_.mail_outbox_dir)) return mails;
    for (const auto& entry : std::filesystem::directory_iterator(settings_.mail_outbox_dir)) {
      std::ifstream in(entry.path());
      mails.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      struct stat st {};
      ::stat(entry.path().c_str(), &st);
      // The mask keeps the nine permission bits. A mail holds a live reset token, so only the
      // owner may read or write the file.
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    return mails;
  }
  std::string ResetTokenFromMail(const std::string& mail) {
    std::smatch m;
    // The group takes the URL-safe Base64 letters and stops at the first other character. EXPECT
    // does not end the test, so without a match the function goes on and returns an empty string,
    // which callers have to check.
    EXPECT_TRUE(std::regex_search(mail, m, std::regex(R"(password_reset\?token=([A-Za-z0-9_-]+))")));
    return m.size() > 1 ? m[1].str() : std::string();
  }
};

TEST_F(AccountHttpTest, CreateAndSignInGiveASession) {
  // The address is trimmed and lower-cased before it is stored, and the display name is the part
  // before the @.
  const json made = SignUp("  Pilot@Example.COM ");
  EXPECT_EQ(made["email"], "pilot@example.com");
  EXPECT_EQ(made["display_name"], "pilot");
  EXPECT_FALSE(made["user_id"].get<std::string>().empty());
  EXPECT_FALSE(made["id_token"].get<std::string>().empty());
  EXPECT_FALSE(made["refresh_token"].get<std::string>().empty());

  EXPECT_EQ(Post("auth_account_create", {{"email", "pilot@example.com"}, {"password", "another1"}}).error(), "110");
  // Each pair breaks one rule: no @, no dot after it, a password of five characters, a space
  // inside the address.
  for (const auto& [email, password] : std::vector<std::pair<std::string, std::string>>{
           {"no-at-sign", "secret1"}, {"a@b", "secret1"}, {"x@y.z", "five5"}, {"x y@z.com", "secret1"}}) {
    EXPECT_EQ(Post("auth_account_create", {{"email", email}, {"password", password}}).error(), "1") << email;
  }
  // Six characters is the minimum, counted as characters, not bytes.
  EXPECT_EQ(Post("auth_account_create", {{"email", "kr@example.com"}, {"password", "비밀번호여섯"}}).error(), "0");

  const Reply in = Post("auth_sign_in", {{"email", "PILOT@example.com"}, {"password", "secret1"}});
  ASSERT_EQ(in.error(), "0");
  EXPECT_EQ(in.body["user_id"], made["user_id"]);
  // Passwords are compared with their case. A wrong password and an unknown address both answer
  // "111", so this action does not tell which of the two was wrong.
  EXPECT_EQ(Post("auth_sign_in", {{"email", "pilot@example.com"}, {"password", "Secret1"}}).error(), "111");
  EXPECT_EQ(Post("auth_sign_in", {{"email", "nobody@example.com"}, {"password", "secret1"}}).error(), "111");

  // Only a salted slow hash is stored.
  const auto user = storage_->UserByEmail("pilot@example.com");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->password_hash.find("secret1"), std::string::npos);
  // rfind with position 0 can match only at the start, so a result of 0 means that the hash begins
  // with this prefix.
  EXPECT_EQ(user->password_hash.rfind("pbkdf2-sha256$1000$", 0), 0u);
}

TEST_F(AccountHttpTest, CloudSaveNeedsTheTokenOfTheNamedAccount) {
  const json alice = SignUp("alice@example.com");
  const json bob = SignUp("bob@example.com");
  const json token = alice["id_token"];

  // The token is accepted here, so the answer is "4" for no record and not "5" for no right to it.
  EXPECT_EQ(Load("alice@example.com", token).error(), "4");  // nothing saved yet
  ASSERT_EQ(Save("alice@example.com", token).error(), "0");
  const Reply loaded = Load(" Alice@Example.com", token);
  ASSERT_EQ(loaded.error(), "0");
  EXPECT_EQ(loaded.body["game_data"], kGameData);

  std::string forged = token.get<std::string>();
  // The last character is swapped for one that is sure to differ: A becomes B, and anything else
  // becomes A.
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  // Issuer, audience, user id and e-mail are those of a genuine token and the expiry is far off,
  // so the key is the only thing left to refuse.
  const server::TokenSigner other_key(std::string(40, 'x'), "steelrank-server", "steelrank-cloud");
  const std::string wrong_key = other_key.Sign({std::stoll(alice["user_id"].get<std::string>()), "alice@example.com", 0,
                                                0, INT64_MAX / 2});
  // A row pairs the account named with the token shown. A token of the wrong JSON type also
  // answers "5", like a bad signature, not the "1" of a malformed request.
  const struct {
    const char* what;
    std::string cloud_id;
    json token;
  } refused[] = {
      {"missing token", "alice@example.com", nullptr},
      {"token of another account", "alice@example.com", bob["id_token"]},
      {"own token, other account named", "bob@example.com", token},
      {"tampered signature", "alice@example.com", forged},
      {"signed with another key", "alice@example.com", wrong_key},
      {"not a token", "alice@example.com", "hello"},
      {"token of the wrong type", "alice@example.com", 42},
      {"injection in cloud_id", "alice@example.com' OR '1'='1", token},
  };
  for (const auto& r : refused) {
    // The save carries an empty record instead of kGameData, so a refused request that wrote all
    // the same would show in the load after the loop.
    EXPECT_EQ(Save(r.cloud_id, r.token, server::PackText("{}")).error(), "5") << r.what;
    EXPECT_EQ(Load(r.cloud_id, r.token).error(), "5") << r.what;
  }
  EXPECT_EQ(Load("alice@example.com", token).body["game_data"], kGameData);  // untouched

  // Expired: the same token an hour and a bit later.
  clock_.offset_us = (settings_.id_token_ttl_seconds + 1) * 1'000'000;
  EXPECT_EQ(Load("alice@example.com", token).error(), "5");
}

TEST_F(AccountHttpTest, CloudSaveRefusesWhatIsNotAPackedRecord) {
  const json token = SignUp("carol@example.com")["id_token"];
  EXPECT_EQ(Save("carol@example.com", token, "").error(), "1");
  EXPECT_EQ(Save("carol@example.com", token, "@@@").error(), "1");
  EXPECT_EQ(Save("carol@example.com", token, server::PackText("not json")).error(), "1");
  // Base64 turns 3 bytes into 4 characters, so as many random bytes as the limit allows make a
  // text about a third longer than the limit.
  const std::string too_long = server::Base64Encode(server::RandomBytes(std::size_t(settings_.max_game_data_bytes)));
  EXPECT_EQ(Save("carol@example.com", token, too_long).error(), "1");
}

TEST_F(AccountHttpTest, RefreshTokensAreSingleUseAndSignOutEndsThem) {
  const json made = SignUp("dave@example.com");
  const Reply refreshed = Post("auth_token_refresh", {{"refresh_token", made["refresh_token"]}});
  ASSERT_EQ(refreshed.error(), "0");
  EXPECT_EQ(Save("dave@example.com", refreshed.body["id_token"]).error(), "0");
  // The refresh above spent this token and gave a new one in its place; sign-out then ends the new
  // one too.
  EXPECT_EQ(Post("auth_token_refresh", {{"refresh_token", made["refresh_token"]}}).error(), "113");

  EXPECT_EQ(Post("auth_sign_out", {{"refresh_token", refreshed.body["refresh_token"]}}).error(), "0");
  EXPECT_EQ(Post("auth_token_refresh", {{"refresh_token", refreshed.body["refresh_token"]}}).error(), "113");
}

TEST_F(AccountHttpTest, PasswordResetGoesToTheOutboxAndWorksOnce) {
  const json made = SignUp("erin@example.com", "oldpass1");
  EXPECT_EQ(Post("auth_password_reset_send", {{"email", "nobody@example.com"}}).error(), "112");
  // Checked before the real request, so the single mail found later can only be the one for the
  // known address.
  EXPECT_TRUE(Outbox().empty());

  ASSERT_EQ(Post("auth_password_reset_send", {{"email", "Erin@example.com"}}).error(), "0");
  const auto mails = Outbox();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("To: erin@example.com"), std::string::npos);
  const std::string reset = ResetTokenFromMail(mails[0]);
  ASSERT_FALSE(reset.empty());

  // The page behind the link, and its form.
  auto client = Client();
  // The token has only URL-safe characters, so it can go into the query and the form body below
  // without escaping.
  auto page = client->Get(("/password_reset?token=" + reset).c_str());
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<form"), std::string::npos);
  // The page's own address contains the token; this header keeps the browser from passing that
  // address on to other sites.
  EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
  auto form = client->Post("/password_reset", "token=" + reset + "&password=newpass1&confirm=newpass2",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_NE(form->body.find("differ"), std::string::npos);

  // Neither the form with two different passwords nor this five-character one spends the token:
  // the next line still succeeds with it.
  EXPECT_EQ(Post("auth_password_reset_confirm", {{"reset_token", reset}, {"new_password", "short"}}).error(), "1");
  ASSERT_EQ(Post("auth_password_reset_confirm", {{"reset_token", reset}, {"new_password", "newpass1"}}).error(), "0");
  EXPECT_EQ(Post("auth_password_reset_confirm", {{"reset_token", reset}, {"new_password", "newpass2"}}).error(), "113");

  EXPECT_EQ(Post("auth_sign_in", {{"email", "erin@example.com"}, {"password", "oldpass1"}}).error(), "111");
  EXPECT_EQ(Post("auth_sign_in", {{"email", "erin@example.com"}, {"password", "newpass1"}}).error(), "0");
  // Everything issued under the old password is void.
  EXPECT_EQ(Save("erin@example.com", made["id_token"]).error(), "5");
  // The clock has not moved since sign-up, so it is the reset, not age, that ended both tokens.
  EXPECT_EQ(Post("auth_token_refresh", {{"refresh_token", made["refresh_token"]}}).error(), "113");
}

TEST_F(AccountHttpTest, ResetLinksExpire) {
  SignUp("fay@example.com");
  ASSERT_EQ(Post("auth_password_reset_send", {{"email", "fay@example.com"}}).error(), "0");
  const std::string reset = ResetTokenFromMail(Outbox().at(0));
  // The offset is in microseconds: one second past the lifetime of the link. An expired token
  // answers "113", the same as a spent one.
  clock_.offset_us = (settings_.reset_token_ttl_seconds + 1) * 1'000'000;
  EXPECT_EQ(Post("auth_password_reset_confirm", {{"reset_token", reset}, {"new_password", "newpass1"}}).error(), "113");
}

class RateLimitedAccountTest : public AccountHttpTest {
  void Customize(server::Settings& s) override {
    s.rate_sign_in_burst = 3;
    s.rate_create_burst = 2;
  }
};

TEST_F(RateLimitedAccountTest, SignInAndCreationAreRateLimited) {
  SignUp("gil@example.com");
  SignUp("hal@example.com");
  // The two sign-ups used up the burst of 2. Arena accounts have a budget of their own, so Arena1
  // and Arena2 still pass below and Arena3 is the first refused.
  const Reply third = Post("auth_account_create", {{"email", "ivy@example.com"}, {"password", "secret1"}});
  EXPECT_EQ(third.status, 429);
  EXPECT_EQ(third.error(), "6");
  EXPECT_EQ(Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", "Arena1"}}).error(), "0");
  EXPECT_EQ(Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", "Arena2"}}).error(), "0");
  EXPECT_EQ(Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", "Arena3"}}).error(), "6");

  // Three wrong passwords spend the burst of 3; signing up took nothing from it, or the third
  // would already answer "6".
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Post("auth_sign_in", {{"email", "gil@example.com"}, {"password", "wrong!!"}}).error(), "111");
  }
  // Even the right password waits now.
  EXPECT_EQ(Post("auth_sign_in", {{"email", "gil@example.com"}, {"password", "secret1"}}).error(), "6");
  clock_.offset_us = 10 * 60 * 1'000'000LL;  // buckets refill with time
  EXPECT_EQ(Post("auth_sign_in", {{"email", "gil@example.com"}, {"password", "secret1"}}).error(), "0");
}

}  // namespace
}  // namespace server_test
