#pragma once
// Sprite atlases: one image holding many sprites, and a JSON resource naming their rectangles.
//   resources/AtlasSprite/BattleUI.json:
//   {"kind": "spriteAtlas", "image": "AtlasSprite/BattleUI.png",
//    "sprites": {"skill_shot": [x, y, w, h], ...}}
// Rectangles are in image pixels from the image's top-left corner, y down; the image path is
// relative to the resource root. Only the image's size is read here (from the PNG header); the
// desktop renderer loads its pixels.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math.h"

namespace engine {

class SpriteAtlas;

struct Sprite {
  std::string name;
  Rect rect;  // pixels, top-left origin
  const SpriteAtlas* atlas = nullptr;
};

class SpriteAtlas {
 public:
  // Cached by resource path ("AtlasSprite/BattleUI"); none (and one logged error) when the atlas
  // or its image is missing or malformed.
  static std::shared_ptr<const SpriteAtlas> Load(const std::string& path);
  // Builds an atlas from its document and the image's size (tests, tools).
  static std::shared_ptr<const SpriteAtlas> FromJson(const std::string& path, const nlohmann::json& doc, int imageWidth,
                                                     int imageHeight, std::string& err);
  static void UnloadUnused();
  static void ClearCache();
  // Problems of an atlas file: bad document, missing image, sprites outside the image.
  static std::vector<std::string> Validate(const std::string& file);
  // Width and height of a PNG file from its header.
  static bool ReadPngSize(const std::string& file, int& width, int& height);

  // None when the atlas has no sprite of that name.
  const Sprite* GetSprite(std::string_view name) const;
  const std::string& path() const { return m_path; }
  const std::string& imagePath() const { return m_image; }  // resource-relative, with extension
  int width() const { return m_width; }
  int height() const { return m_height; }
  size_t spriteCount() const { return m_sprites.size(); }
  std::vector<std::string> SpriteNames() const;

 private:
  std::string m_path;
  std::string m_image;
  int m_width = 0;
  int m_height = 0;
  std::unordered_map<std::string, std::unique_ptr<Sprite>> m_sprites;
};

}  // namespace engine
