/*
 * Answers whether a file exists by passing the path to the engine.
 */
#include "core/util.h"

#include "engine/file_util.h"

bool Util::IsFileExist(const std::string& path) { return engine::FileExists(path); }
