/*
 * Loads named pixel rectangles from a JSON document and checks them against the size in the header
 * of the PNG it names. Load finds the files through Resources and caches the atlas by path, while
 * Validate reads a given file without touching the cache; both build through FromJson, so they
 * apply the same rules. Static initialisers hook the unloader and the validator into the engine.
 */
#include "engine/sprite_atlas.h"

#include <fstream>
#include <set>

#include "engine/file_util.h"
#include "engine/log.h"
#include "engine/object_template.h"
#include "engine/resources.h"

namespace engine {
namespace {

// A string member, or "" when it is missing or not a string (json::value would throw).
std::string StringMember(const nlohmann::json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct AtlasCache {
  std::unordered_map<std::string, std::shared_ptr<const SpriteAtlas>> byPath;
  // Only silences repeated messages: Load still tries a failed path again, so a file that appears
  // later is picked up.
  std::set<std::string> failed;  // logged once
};

AtlasCache& Cache() {
  static AtlasCache c;
  return c;
}

[[maybe_unused]] const bool s_unloaderAdded = [] {
  Resources::AddUnloader(&SpriteAtlas::UnloadUnused);
  return true;
}();

// The parsed document is ignored, since Validate reads the file itself and needs its name to
// search for the image.
std::vector<std::string> ValidateAtlasDocument(const std::string& file, const nlohmann::json&) {
  return SpriteAtlas::Validate(file);
}

[[maybe_unused]] const bool s_validatorAdded = [] {
  RegisterResourceValidator("spriteAtlas", &ValidateAtlasDocument);
  return true;
}();

}  // namespace

// Reads just the first 24 bytes, without decoding the image. A PNG starts with an 8-byte
// signature, then the IHDR chunk: length at 8, type at 12, width at 16, height at 20. The outputs
// count only when this returns true.
bool SpriteAtlas::ReadPngSize(const std::string& file, int& width, int& height) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[24];
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (int i = 0; i < 8; ++i)
    if (h[i] != sig[i]) return false;
  if (h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return false;
  // PNG numbers are big-endian: bytes 0, 0, 2, 0 give 512.
  auto be = [&](int at) {
    return static_cast<int>((uint32_t{h[at]} << 24) | (uint32_t{h[at + 1]} << 16) | (uint32_t{h[at + 2]} << 8) | h[at + 3]);
  };
  width = be(16);
  height = be(20);
  // A size with its top bit set has become negative by now, so this refuses it along with zero.
  return width > 0 && height > 0;
}

// Returns null with err set on the first problem, so one bad sprite rejects the whole atlas. The
// caller supplies the image size.
std::shared_ptr<const SpriteAtlas> SpriteAtlas::FromJson(const std::string& path, const nlohmann::json& doc,
                                                         int imageWidth, int imageHeight, std::string& err) {
  if (!doc.is_object() || StringMember(doc, "kind") != "spriteAtlas") {
    err = "not a sprite atlas (\"kind\": \"spriteAtlas\")";
    return nullptr;
  }
  if (!doc.contains("image") || !doc["image"].is_string()) {
    err = "an atlas needs an \"image\"";
    return nullptr;
  }
  if (!doc.contains("sprites") || !doc["sprites"].is_object()) {
    err = "an atlas needs a \"sprites\" object";
    return nullptr;
  }
  auto a = std::make_shared<SpriteAtlas>();
  a->m_path = path;
  a->m_image = doc["image"].get<std::string>();
  a->m_width = imageWidth;
  a->m_height = imageHeight;
  for (auto it = doc["sprites"].begin(); it != doc["sprites"].end(); ++it) {
    const auto& r = *it;
    bool ok = r.is_array() && r.size() == 4;
    // Once ok is false the loop stops, so r is indexed only as an array of four. A value written
    // 1.0 is refused as well.
    for (size_t i = 0; ok && i < 4; ++i) ok = r[i].is_number_integer();
    if (!ok) {
      err = "sprite \"" + it.key() + "\": expected [x, y, w, h] in whole pixels";
      return nullptr;
    }
    // Read wide: a rectangle near the int range must not wrap round into the image.
    const int64_t x = r[0].get<int64_t>(), y = r[1].get<int64_t>(), w = r[2].get<int64_t>(), h = r[3].get<int64_t>();
    // Subtracting from the image size avoids a sum that could overflow, and w and h are tested
    // first so the difference is never negative. In an image 64 wide, w = 16 allows x = 48 but not
    // 49.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || w > imageWidth || h > imageHeight || x > imageWidth - w ||
        y > imageHeight - h) {
      err = "sprite \"" + it.key() + "\" " + r.dump() + " is not inside the " + std::to_string(imageWidth) + "x" +
            std::to_string(imageHeight) + " image";
      return nullptr;
    }
    auto s = std::make_unique<Sprite>();
    s->name = it.key();
    s->rect = Rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
    // A plain back pointer: the atlas owns its sprites, so a shared pointer here would form a
    // cycle and keep both alive.
    s->atlas = a.get();
    a->m_sprites.emplace(it.key(), std::move(s));
  }
  return a;
}

std::shared_ptr<const SpriteAtlas> SpriteAtlas::Load(const std::string& path) {
  AtlasCache& c = Cache();
  if (auto it = c.byPath.find(path); it != c.byPath.end()) return it->second;
  auto fail = [&](const std::string& why) -> std::shared_ptr<const SpriteAtlas> {
    if (c.failed.insert(path).second) LogError("[SpriteAtlas::Load] {}: {}", path, why);
    return nullptr;
  };
  auto file = Resources::Locate(path, {".json"});
  if (!file) return fail("not found");
  auto text = ReadFile(*file);
  // Exceptions are off: bad JSON gives a discarded value and an unreadable file a null one, and
  // the next line catches both.
  nlohmann::json doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
  std::string image = StringMember(doc, "image");
  int w = 0, h = 0;
  if (image.empty() || !ReadPngSize(Resources::Root() + "/" + image, w, h)) return fail("image \"" + image + "\" missing or not a PNG");
  std::string err;
  auto atlas = FromJson(path, doc, w, h, err);
  if (!atlas) return fail(err);
  c.byPath[path] = atlas;
  return atlas;
}

void SpriteAtlas::UnloadUnused() {
  auto& m = Cache().byPath;
  for (auto it = m.begin(); it != m.end();) {
    // A count of one means only the cache holds the atlas. Sprite pointers don't add to the count.
    if (it->second.use_count() == 1) it = m.erase(it);
    else ++it;
  }
}

// Forgetting the failures also lets them be logged again.
void SpriteAtlas::ClearCache() {
  Cache().byPath.clear();
  Cache().failed.clear();
}

// An empty list means the file passed; otherwise it holds the first problem found.
std::vector<std::string> SpriteAtlas::Validate(const std::string& file) {
  auto text = ReadFile(file);
  if (!text) return {file + ": cannot be read"};
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return {file + ": not a JSON object"};
  std::string image = StringMember(doc, "image");
  // The image path is relative to the resource root, which is some folder above the atlas file.
  int w = 0, h = 0;
  bool found = false;
  std::string dir = file;
  // Climbs one folder at a time and stops at the first where the image is a readable PNG. For
  // "res/ui/a.json" with image "ui/a.png" it tries "res/ui/ui/a.png", then "res/ui/a.png".
  while (!found && !image.empty()) {
    auto slash = dir.find_last_of('/');
    if (slash == std::string::npos) break;
    dir = dir.substr(0, slash);
    found = ReadPngSize((dir.empty() ? std::string() : dir + "/") + image, w, h);
    if (dir.empty()) break;
  }
  if (image.empty() || !found) return {file + ": image \"" + image + "\" missing or not a PNG"};
  std::string err;
  if (!FromJson(file, doc, w, h, err)) return {file + ": " + err};
  return {};
}

// Null for an unknown name. The sprite lives only as long as its atlas, so callers must keep the
// atlas's shared pointer while they use it.
const Sprite* SpriteAtlas::GetSprite(std::string_view name) const {
  auto it = m_sprites.find(std::string(name));
  return it == m_sprites.end() ? nullptr : it->second.get();
}

std::vector<std::string> SpriteAtlas::SpriteNames() const {
  std::vector<std::string> out;
  out.reserve(m_sprites.size());
  for (const auto& [k, v] : m_sprites) out.push_back(k);
  return out;
}

}  // namespace engine
