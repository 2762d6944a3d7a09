#pragma once
// One line of a ranking. A country ranking line fills rank, country and point only.
#include <string>

struct ArenaUserSimpleInfo {
  ArenaUserSimpleInfo() = default;
  ArenaUserSimpleInfo(int rank, int point, std::string userName, std::string country)
      : rank(rank), point(point), userName(std::move(userName)), country(std::move(country)) {}

  int rank = 0;
  int point = 0;
  std::string userName;
  std::string country;  // two-letter code, lower case
};
