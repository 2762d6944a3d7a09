#pragma once
// Text for the UI: glyphs rasterised on demand with SDL2_ttf into one atlas texture, and the line
// layout (breaks at newlines and where a line runs out of width, alignment in a rectangle).
// One font covers Korean, English, Japanese and Chinese (the Noto Sans CJK collection).
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/desktop/gl.h"
#include "engine/math.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

struct Glyph {
  // Texture rectangle (0..1, v down from the atlas's top row).
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  // Bitmap size and offset from the pen position at the line's top, in pixels (y down).
  int width = 0, height = 0;
  int offsetX = 0, offsetY = 0;
  int advance = 0;
  bool provided = true;  // false: the font has no such character (drawn as a box)
};

class FontAtlas {
 public:
  static constexpr const char* kDefaultFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  static constexpr int kAtlasSize = 2048;

  FontAtlas() = default;
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // Needs a current GL context. Face 0 of the collection holds every CJK glyph.
  bool Open(const std::string& fontFile = kDefaultFont, int faceIndex = 0);
  void Close();
  bool isOpen() const { return m_ttfUp && !m_file.empty(); }

  struct Metrics {
    int ascent = 0;
    int lineSkip = 0;
  };
  // Pixel sizes are rounded to the sizes kept (whole pixels up to 40, then steps of 4).
  static int QuantiseSize(float px);
  Metrics MetricsFor(int px);
  // The glyph at a pixel size, rasterised now if it is new; none when the font cannot draw.
  const Glyph* GetGlyph(uint32_t codepoint, int px);
  GLuint texture() const { return m_texture; }
  // Grows whenever the atlas filled up and was started over (glyph rectangles moved).
  int generation() const { return m_generation; }
  size_t glyphCount() const { return m_glyphs.size(); }

 private:
  TTF_Font* FontFor(int px);
  bool Place(int w, int h, int& x, int& y);
  void Reset();

  std::string m_file;
  int m_face = 0;
  bool m_ttfUp = false;
  std::unordered_map<int, TTF_Font*> m_fonts;
  std::unordered_map<uint64_t, Glyph> m_glyphs;
  GLuint m_texture = 0;
  int m_shelfX = 0, m_shelfY = 0, m_shelfH = 0;
  int m_generation = 0;
};

// Decodes UTF-8; malformed bytes become U+FFFD.
void DecodeUtf8(std::string_view text, std::vector<uint32_t>& out);

// One laid-out text. Coordinates are in the text rectangle's local units, y up.
struct TextLayout {
  struct Quad {
    float x0, y0, x1, y1;  // lower left, upper right
    float u0, v0, u1, v1;
    bool box = false;  // a character the font lacks
  };
  std::vector<Quad> quads;
  int lineCount = 0;
  float lineHeight = 0;
  Vector2 caret;  // lower end of the caret after the last character
  float width = 0;  // widest line
};

struct TextLayoutOptions {
  int fontSize = 24;    // in canvas units
  float pixelScale = 1.f;  // screen pixels per canvas unit: glyphs are rasterised at that size
  int alignment = 4;    // TextAnchor 0..8
  bool wrap = true;     // break lines that run out of width
};

// Lays `text` out in `rect` (local units). A newline breaks the line ("\r\n" once); lines wider
// than the rectangle break after a space, or between two East Asian characters, or anywhere in
// a word that alone is too long. An empty-width rectangle never wraps.
void LayoutText(FontAtlas& font, std::string_view text, const Rect& rect, const TextLayoutOptions& options,
                TextLayout& out);

}  // namespace engine
