// The program's commands: serve, and the operator's admin subcommands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/settings.h"
#include "server/storage.h"

namespace server {

// The configured storage (PostgreSQL when a connection is set, else SQLite), migrated.
std::unique_ptr<Storage> OpenStorage(const Settings& settings, std::string* error);

// The processes on one database must sign with one secret: the first records a fingerprint of it
// (an HMAC of a fixed text), and one that brings another secret is refused (false, `error` set).
bool CheckSharedSecret(Storage& storage, const std::string& secret, std::string* error);
// Forgets the recorded fingerprint (after the secret was changed everywhere).
bool ForgetSharedSecret(Storage& storage);

// Serves until SIGINT or SIGTERM; returns the process exit code.
int RunServe(const Settings& settings);

// "admin list [--offset N] [--limit N]", "admin ban NICK", "admin unban NICK", "admin seed N".
int RunAdmin(const std::vector<std::string>& args, const Settings& settings);

}  // namespace server
