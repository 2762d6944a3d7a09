/*
 * Turns each message into one .eml file of headers, a blank line and the body, in a folder that
 * EnsurePrivateDirectory must accept before each write.
 */
#include "server/mail_outbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "server/crypto.h"
#include "server/settings.h"

namespace server {

MailOutbox::MailOutbox(std::string dir) : dir_(std::move(dir)) {}

bool MailOutbox::Send(const std::string& to, const std::string& subject, const std::string& body) {
  std::string error;
  if (!EnsurePrivateDirectory(dir_, &error)) return false;
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &tm);
  char date[64];
  std::strftime(date, sizeof(date), "%a, %d %b %Y %H:%M:%S +0000", &tm);
  // UTC time first, so names sort by age; the six random bytes, as twelve hex digits, tell apart
  // mails of the same second.
  const std::string name = std::string(stamp) + "-" + HexEncode(RandomBytes(6)) + ".eml";
  const std::string path = (std::filesystem::path(dir_) / name).string();
  // O_EXCL makes open fail instead of overwriting an existing mail, and the mode applies from the
  // file's creation.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string text = "To: " + to + "\r\nSubject: " + subject + "\r\nDate: " + date +
                           "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
  const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  return ok;
}

}  // namespace server
