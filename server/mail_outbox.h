// No mail server exists here: outgoing mail is written as files into a folder that only the
// server's user can read, and the operator forwards or reads them.
#pragma once

#include <string>

namespace server {

class MailOutbox {
 public:
  explicit MailOutbox(std::string dir);
  // Writes one message (mode 0600); false when the folder cannot be written.
  bool Send(const std::string& to, const std::string& subject, const std::string& body);
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

}  // namespace server
