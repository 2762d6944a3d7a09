// The server's handling of every action, in-process on a real SQLite store: the input is
// "<action>\n<body>". Whatever arrives, the answer is a JSON object with an "error" string and
// an expected status, never a storage failure; no answer carries an account id, a stored hash
// or a password hash that the request did not; and the second player's score and cloud save
// change only through requests that carry that player's own account id or token.
#include <filesystem>
#include <fstream>
#include <optional>

#include "fuzz_support.h"
#include "server/account_service.h"
#include "server/arena_service.h"
#include "server/crypto.h"
#include "server/http_front.h"
#include "server/mail_outbox.h"
#include "server/packing.h"
#include "server/seed_import.h"
#include "server/server_log.h"
#include "server/validation.h"
#include "server_fixture.h"

namespace {

using namespace fuzz_server;

// A fresh store now and then keeps the tables from growing through a long run.
constexpr int kInputsPerStore = 20000;
constexpr const char* kSeedFile = STEELRANK_SOURCE_DIR "/tests/fixtures/seed_players.jsonl";

struct World {
  server::Settings settings;
  server::RateLimiter limiter;
  std::optional<server::ItemTable> items;
  std::unique_ptr<server::Storage> storage;
  std::unique_ptr<server::MailOutbox> outbox;
  std::unique_ptr<server::ArenaService> arena;
  std::unique_ptr<server::AccountService> accounts;
  std::string rivalToken;
  int inputs = 0;
};
World g;

void AddPlayer(const Player& p, const std::string& snapshot, int64_t point) {
  server::NewPlayer np;
  np.account_hash = server::HashArenaAccountId(p.account);
  np.nickname = p.nickname;
  np.nickname_key = server::NicknameKey(p.nickname);
  np.country = "kr";
  np.snapshot = snapshot;
  np.point = point;
  np.now_us = 1;
  if (g.storage->CreatePlayer(np, nullptr) != server::StoreStatus::ok) fuzz::Fail("cannot add a player");
}

void AddUser(const User& u) {
  int64_t id = 0;
  if (g.storage->CreateUser(u.email, server::HashPassword(u.password, 1), 0, &id) != server::StoreStatus::ok ||
      id != u.id) {
    fuzz::Fail("cannot add a user");
  }
  g.storage->AddUserToken(server::TokenKind::refresh, server::Sha256Hex(u.refresh), u.id, kTokenExpiry);
  g.storage->AddUserToken(server::TokenKind::password_reset, server::Sha256Hex(u.reset), u.id, kTokenExpiry);
}

void OpenStore() {
  g.accounts.reset();
  g.arena.reset();
  g.storage.reset();
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(g.settings.sqlite_path + suffix, ec);
  std::string error;
  g.storage = server::OpenSqliteStorage(g.settings.sqlite_path, &error);
  if (!g.storage || !g.storage->Migrate(&error)) fuzz::Fail("cannot open the store");
  // Sample players from the seed file of the game's player generator.
  std::ifstream seed(kSeedFile);
  std::string first;
  if (!std::getline(seed, first)) fuzz::Fail("no seed file");
  const auto line = nlohmann::json::parse(first, nullptr, false);
  if (!line.is_object() || !line.contains("arenaSaveData")) fuzz::Fail("a bad seed line");
  const std::string snapshot = server::PackText(line["arenaSaveData"].dump());
  AddPlayer(kPilot, snapshot, 1200);
  AddPlayer(kRival, snapshot, 1500);
  seed.seekg(0);
  if (server::ImportSeedPlayers(*g.storage, seed, 12, *g.items, g.settings, [] { return int64_t(1000); }).made != 12)
    fuzz::Fail("the seed import failed");
  AddUser(kPilotUser);
  AddUser(kRivalUser);
  const server::ServiceContext ctx{&g.settings, g.storage.get(), &g.limiter, server::SystemClock(), &*g.items};
  g.arena = std::make_unique<server::ArenaService>(ctx);
  g.accounts = std::make_unique<server::AccountService>(ctx, kTokenSecret, g.outbox.get());
}

int64_t RivalPoint() {
  const auto p = g.storage->PlayerByAccount(server::HashArenaAccountId(kRival.account));
  if (!p) fuzz::Fail("the rival is gone");
  return p->point;
}

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  server::SetLogLevel(server::LogLevel::error);
  server::Settings& s = g.settings;
  s.data_dir = fuzz::ScratchDir();
  s.sqlite_path = fuzz::ScratchDir() + "/fuzz.sqlite";
  s.mail_outbox_dir = fuzz::ScratchDir() + "/outbox";
  s.public_base_url = "https://localhost:8443/";
  s.password_hash_iterations = 1;  // the scheme is what is fuzzed, not its cost
  // Limits have their own tests; here they would only stop the inputs from reaching the actions.
  s.rate_create_burst = s.rate_sign_in_burst = s.rate_reset_burst = 1e12;
  g.outbox = std::make_unique<server::MailOutbox>(s.mail_outbox_dir);
  std::string error;
  g.items = server::ItemTable::Load(s.item_table_file, &error);
  if (!g.items) fuzz::Fail("no item table");
  g.rivalToken = IdToken(kRivalUser);
  OpenStore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (++g.inputs % kInputsPerStore == 0) OpenStore();
  const std::string_view input = fuzz::AsText(data, size);
  const size_t nl = input.find('\n');
  const std::string_view action = input.substr(0, nl);
  const std::string_view body = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);

  const int64_t rivalPointBefore = RivalPoint();
  const auto rivalSaveBefore = g.storage->GetCloudSave(kRivalUser.id);

  if (action == "password_reset") {  // the reset page's form: token, then the new password
    const size_t split = body.find('\n');
    g.accounts->ConfirmPasswordReset(body.substr(0, split),
                                     split == std::string_view::npos ? std::string_view() : body.substr(split + 1));
    return 0;
  }
  const server::Answer answer = server::HandleAction(action, body, {"203.0.113.9"}, *g.arena, *g.accounts);

  if (answer.status != 200 && answer.status != 400 && answer.status != 404 && answer.status != 429) {
    fuzz::Fail("an unexpected HTTP status (a storage failure?)");
  }
  const auto err = answer.body.find("error");
  if (!answer.body.is_object() || err == answer.body.end() || !err->is_string()) {
    fuzz::Fail("an answer without an \"error\" string");
  }
  if (!answer.wire.empty() && !nlohmann::json::accept(answer.wire)) fuzz::Fail("a written answer is not JSON");
  const std::string wire =
      answer.wire.empty() ? answer.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : answer.wire;
  // Answers echo some input (an e-mail in lower case, a nickname), and the fuzzer learns strings
  // from the comparisons below, so only what the input did not carry counts as leaked.
  std::string lowered(input);
  for (char& c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
  const auto leaked = [&](std::string_view secret) {
    return Contains(wire, secret) && !Contains(input, secret) && !Contains(lowered, secret);
  };
  for (const Player* p : {&kPilot, &kRival}) {
    if (leaked(p->account)) fuzz::Fail("an answer holds an account id");
    if (leaked(server::HashArenaAccountId(p->account))) fuzz::Fail("an answer holds an account hash");
  }
  if (leaked("pbkdf2-sha256$")) fuzz::Fail("an answer holds a password hash");

  if (RivalPoint() != rivalPointBefore && !Contains(input, kRival.account)) {
    fuzz::Fail("the rival's score changed without the rival's account id");
  }
  if (RivalPoint() < rivalPointBefore) fuzz::Fail("a best score went down");
  if (g.storage->GetCloudSave(kRivalUser.id) != rivalSaveBefore && !Contains(input, g.rivalToken)) {
    fuzz::Fail("the rival's cloud save changed without the rival's token");
  }
  return 0;
}
