/*
 * Declares a static file check that needs no object or state.
 */
#pragma once
#include <string>

class Util {
 public:
  static bool IsFileExist(const std::string& path);
};
