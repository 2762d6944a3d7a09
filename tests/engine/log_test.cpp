/*
 * Captures log lines through a temporary sink: debug lines arrive only while debug logging is on,
 * info lines even when it is off.
 */
#include "engine/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(LogTest, DebugLinesAreWrittenOnlyWhenSwitchedOn) {
  std::vector<std::pair<engine::LogLevel, std::string>> lines;
  auto old = engine::SetLogSink([&](engine::LogLevel l, std::string_view t) { lines.emplace_back(l, std::string(t)); });
  const bool was = engine::DebugLogEnabled();
  engine::SetDebugLog(false);
  engine::LogDebug("hit {}", 1);
  engine::LogInfo("info {}", 2);
  engine::SetDebugLog(true);
  engine::LogDebug("hit {}", 3);
  // Restored before the assertions, because a failing ASSERT_EQ returns at once.
  engine::SetDebugLog(was);
  engine::SetLogSink(old);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].second, "info 2");
  EXPECT_EQ(lines[1].first, engine::LogLevel::Debug);
  EXPECT_EQ(lines[1].second, "hit 3");
}
