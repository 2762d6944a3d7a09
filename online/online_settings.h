#pragma once
// Where the game finds its server: the fixed server-info address and the CA file that TLS
// verification trusts. Kept in the preferences store; the program's --server and --ca-file set them.
#include <string>
#include <string_view>

struct OnlineSettings {
  static constexpr const char* kDefaultServerInfoUrl = "https://localhost:8443/";
  static constexpr const char* kServerInfoUrlKey = "serverInfoUrl";
  static constexpr const char* kCaFileKey = "serverCaFile";

  std::string serverInfoUrl = kDefaultServerInfoUrl;
  std::string caFile;  // PEM file of the trusted CAs; empty: the system's store

  // From the preferences; a stored address that is not acceptable gives the default (logged).
  static OnlineSettings Load();
  void Store() const;

  // An absolute https address with a host, an optional port and a path ending in '/', no
  // user part, query or fragment. Every base address must be one: an action name is appended to
  // it as it stands, which must never change the host it goes to.
  static bool IsHttpsBaseAddress(std::string_view url);
};
