/*
 * Turns UTF-8 text into textured quads. LayoutText decodes the string, gets each character from
 * GetGlyph, breaks the lines and places them in the rectangle; GetGlyph rasterises a character the
 * first time it is wanted at a pixel size and packs it into one shared atlas texture. Fonts are
 * cached by pixel size, glyphs by size and code point. When the atlas is full, Reset forgets the
 * glyphs and raises the generation, and texture rectangles taken before that no longer match. Open
 * needs a current GL context and has to succeed before text can be laid out.
 */
#include "engine/desktop/font_atlas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/desktop/gl_util.h"
#include "engine/log.h"

namespace engine {

namespace {

// One free texel to the right of and below each glyph, so linear filtering does not pick up its
// neighbour.
constexpr int kPadding = 1;

// Decides where a line may break without a space. Hangul syllables (U+AC00 to U+D7A3) lie outside
// these ranges, so Korean words break at spaces as Latin ones do.
bool EastAsian(uint32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF) || (c >= 0x3000 && c <= 0x303F);
}

// U+3000 is the ideographic space. A no-break space is not listed, so it neither offers a break
// nor is trimmed.
bool Space(uint32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

}  // namespace

// The lead byte gives the length and the top bits, and each continuation byte adds six more. E2 82
// AC starts as 0x2, becomes 0x82 and ends as 0x20AC, the euro sign.
void DecodeUtf8(std::string_view s, std::vector<uint32_t>& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    int len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1Fu;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0Fu;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07u;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (len > 1) {
      // A sequence cut off by the end of the text fails here, before the loop could read past it.
      bool ok = i + static_cast<size_t>(len) <= s.size();
      for (int k = 1; ok && k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((c & 0xC0) != 0x80) ok = false;
        else cp = (cp << 6) | (c & 0x3Fu);
      }
      // Overlong forms and surrogates are not characters.
      static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused. Only the lead byte
      // is skipped after a failure, so decoding picks up again at the next byte: E2 41 gives
      // U+FFFD and then "A".
      if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out.push_back(0xFFFD);
        ++i;
        continue;
      }
    }
    out.push_back(cp);
    i += static_cast<size_t>(len);
  }
}

FontAtlas::~FontAtlas() { Close(); }

bool FontAtlas::Open(const std::string& fontFile, int faceIndex) {
  Close();
  if (!TTF_WasInit() && TTF_Init() != 0) {
    LogError("[FontAtlas::Open] SDL_ttf: {}", TTF_GetError());
    return false;
  }
  m_ttfUp = true;
  m_file = fontFile;
  m_face = faceIndex;
  // A trial size, so a bad path or face shows up before any texture is made. Clearing m_file on
  // failure keeps isOpen false.
  if (!FontFor(24)) {
    LogError("[FontAtlas::Open] cannot open the font {} (face {})", fontFile, faceIndex);
    m_file.clear();
    return false;
  }
  glGenTextures(1, &m_texture);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  // Zeroed so that the gaps between glyphs sample as transparent.
  std::vector<unsigned char> zero(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Sampled like any image: white, with the coverage as alpha.
  const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  // A solid corner for missing-character boxes.
  const unsigned char solid[4] = {255, 255, 255, 255};
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RED, GL_UNSIGNED_BYTE, solid);
  // The first shelf starts to the right of the solid corner and is at least 4 texels high, so no
  // glyph lands on it.
  m_shelfX = 4;
  m_shelfY = 0;
  m_shelfH = 4;
  return true;
}

void FontAtlas::Close() {
  // The fonts have to be closed while SDL_ttf is still up, hence before TTF_Quit.
  for (auto& [px, f] : m_fonts) TTF_CloseFont(f);
  m_fonts.clear();
  m_glyphs.clear();
  if (m_texture) {
    glDeleteTextures(1, &m_texture);
    m_texture = 0;
  }
  if (m_ttfUp) {
    TTF_Quit();
    m_ttfUp = false;
  }
  m_file.clear();
}

// Large sizes share rasters in steps of 4 so that fewer of them fill the atlas: 41 becomes 40, 42
// becomes 44 and 50 becomes 52. The result stays within 6 to 256.
int FontAtlas::QuantiseSize(float px) {
  int p = static_cast<int>(std::lround(px));
  p = std::clamp(p, 6, 256);
  if (p > 40) p = (p + 2) / 4 * 4;
  return p;
}

TTF_Font* FontAtlas::FontFor(int px) {
  auto it = m_fonts.find(px);
  if (it != m_fonts.end()) return it->second;
  if (m_file.empty()) return nullptr;
  TTF_Font* f = TTF_OpenFontIndex(m_file.c_str(), px, m_face);
  if (!f) {
    LogError("[FontAtlas::FontFor] {} at {} px: {}", m_file, px, TTF_GetError());
    return nullptr;
  }
  TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  m_fonts.emplace(px, f);
  return f;
}

// Both values stay 0 when the font cannot be opened at this size.
FontAtlas::Metrics FontAtlas::MetricsFor(int px) {
  Metrics m;
  if (TTF_Font* f = FontFor(px)) {
    m.ascent = TTF_FontAscent(f);
    m.lineSkip = TTF_FontLineSkip(f);
  }
  return m;
}

// The fonts stay open and the texture is kept; only the glyph table and the packing position start
// over, again clear of the solid corner.
void FontAtlas::Reset() {
  m_glyphs.clear();
  m_shelfX = 4;
  m_shelfY = 0;
  m_shelfH = 4;
  ++m_generation;
  LogInfo("[FontAtlas::Reset] the glyph atlas was full and starts over");
}

// Packs glyphs left to right on shelves as high as their tallest glyph. With the shelf at x =
// 2030, a glyph 30 wide would need 2061 of 2048 texels, so a new shelf opens below. False means
// that the glyph is larger than the atlas or that no height is left.
bool FontAtlas::Place(int w, int h, int& x, int& y) {
  if (w + kPadding > kAtlasSize || h + kPadding > kAtlasSize) return false;
  if (m_shelfX + w + kPadding > kAtlasSize) {
    m_shelfY += m_shelfH;
    m_shelfX = 0;
    m_shelfH = 0;
  }
  if (m_shelfY + h + kPadding > kAtlasSize) return false;
  x = m_shelfX;
  y = m_shelfY;
  m_shelfX += w + kPadding;
  m_shelfH = std::max(m_shelfH, h + kPadding);
  return true;
}

const Glyph* FontAtlas::GetGlyph(uint32_t cp, int px) {
  // The size fills the upper 32 bits and the code point the lower, so one character at two sizes
  // has two entries.
  uint64_t key = (static_cast<uint64_t>(px) << 32) | cp;
  auto it = m_glyphs.find(key);
  if (it != m_glyphs.end()) return &it->second;
  ++CurrentFirstUseWork().glyphs;
  FirstUseTimer timer(CurrentFirstUseWork().glyphMs);
  TTF_Font* f = FontFor(px);
  if (!f || !m_texture) return nullptr;
  Glyph g;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (!TTF_GlyphIsProvided32(f, cp) || TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &advance) != 0) {
    // The lack is cached too, so the font is asked once. The advance is made up from the ascent,
    // 24 pixels for an ascent of 40, to leave room for the box LayoutText draws.
    g.provided = false;
    g.advance = TTF_FontAscent(f) * 3 / 5;
    return &m_glyphs.emplace(key, g).first->second;
  }
  g.advance = advance;
  // Spaces and control characters keep just their advance; their width of 0 means no quad and no
  // atlas room.
  if (!Space(cp) && cp >= 0x20) {
    SDL_Surface* s = TTF_RenderGlyph32_Blended(f, cp, SDL_Color{255, 255, 255, 255});
    // In this format the alpha is the top byte of each 32-bit pixel, which the shifts by 24 below
    // rely on.
    SDL_Surface* rgba = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (s) SDL_FreeSurface(s);
    if (rgba) {
      // Keep only the inked part of the line-high bitmap.
      SDL_LockSurface(rgba);
      // The bounds start crossed over, so a bitmap without ink leaves x1 below x0 and is skipped
      // after the scan.
      int x0 = rgba->w, y0 = rgba->h, x1 = -1, y1 = -1;
      for (int y = 0; y < rgba->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch);
        for (int x = 0; x < rgba->w; ++x)
          if ((row[x] >> 24) != 0) {
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
          }
      }
      if (x1 >= x0 && y1 >= y0) {
        int w = x1 - x0 + 1, h = y1 - y0 + 1;
        int ax = 0, ay = 0;
        if (!Place(w, h, ax, ay)) {
          SDL_UnlockSurface(rgba);
          SDL_FreeSurface(rgba);
          // The surface is released first because the second attempt rasterises again, this time
          // with empty shelves to place the glyph on.
          Reset();
          return GetGlyph(cp, px);
        }
        // Copied without the row padding that the surface's pitch may include, to match the unpack
        // alignment of 1.
        std::vector<unsigned char> alpha(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
          const auto* row =
              reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgba->pixels) + (y0 + y) * rgba->pitch);
          for (int x = 0; x < w; ++x) alpha[static_cast<size_t>(y * w + x)] = static_cast<unsigned char>(row[x0 + x] >> 24);
        }
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, ax, ay, w, h, GL_RED, GL_UNSIGNED_BYTE, alpha.data());
        g.width = w;
        g.height = h;
        // The trimmed margins become the offsets from the pen and the line's top, so cropping does
        // not move the glyph.
        g.offsetX = x0;
        g.offsetY = y0;
        const float inv = 1.f / static_cast<float>(kAtlasSize);
        g.u0 = static_cast<float>(ax) * inv;
        g.v0 = static_cast<float>(ay) * inv;
        g.u1 = static_cast<float>(ax + w) * inv;
        g.v1 = static_cast<float>(ay + h) * inv;
      }
      SDL_UnlockSurface(rgba);
      SDL_FreeSurface(rgba);
    }
  }
  // The map keeps its elements in place as it grows, so the pointer holds until Reset or Close
  // clears it.
  return &m_glyphs.emplace(key, g).first->second;
}

void LayoutText(FontAtlas& font, std::string_view text, const Rect& rect, const TextLayoutOptions& o, TextLayout& out) {
  out = {};
  if (o.fontSize <= 0 || !font.isOpen()) return;
  float scale = o.pixelScale > 0.f ? o.pixelScale : 1.f;
  // Size 21 at a pixel scale of 2 asks for 42 pixels and gets 44; unit is then 21/44, which brings
  // the metrics back to size 21.
  int px = FontAtlas::QuantiseSize(static_cast<float>(o.fontSize) * scale);
  // Canvas units per raster pixel: the text keeps the size asked for whatever raster size was kept.
  float unit = static_cast<float>(o.fontSize) / static_cast<float>(px);
  FontAtlas::Metrics m = font.MetricsFor(px);
  float lineHeight = static_cast<float>(m.lineSkip) * unit;
  out.lineHeight = lineHeight;

  std::vector<uint32_t> cps;
  DecodeUtf8(text, cps);

  struct Item {
    uint32_t cp;
    const Glyph* g;
    float advance;
  };
  struct Line {
    size_t begin, end;  // into items
    float width;
  };
  std::vector<Item> items;
  std::vector<Line> lines;
  items.reserve(cps.size());
  float maxWidth = o.wrap && rect.width > 0.f ? rect.width : -1.f;

  auto measure = [&](size_t b, size_t e) {
    float w = 0;
    for (size_t i = b; i < e; ++i) w += items[i].advance;
    return w;
  };
  // Trailing spaces do not count towards a line's width, so centred and right-aligned lines sit by
  // their visible text.
  auto trimmed = [&](size_t b, size_t e) {
    while (e > b && Space(items[e - 1].cp)) --e;
    return measure(b, e);
  };

  size_t lineStart = 0;
  float lineWidth = 0;
  size_t lastBreak = SIZE_MAX;  // break opportunity: the line may end before this item
  // Runs one step past the end with a pretended newline, which closes the last line. Empty text
  // therefore still gives one line and a caret position.
  for (size_t i = 0; i <= cps.size(); ++i) {
    bool end = i == cps.size();
    uint32_t cp = end ? '\n' : cps[i];
    if (cp == '\r') {
      // The "\n" that follows will end the line; a lone "\r" ends it by itself.
      if (i + 1 < cps.size() && cps[i + 1] == '\n') continue;
      cp = '\n';
    }
    if (cp == '\n') {
      lines.push_back({lineStart, items.size(), trimmed(lineStart, items.size())});
      lineStart = items.size();
      lineWidth = 0;
      lastBreak = SIZE_MAX;
      continue;
    }
    const Glyph* g = font.GetGlyph(cp, px);
    float adv = g ? static_cast<float>(g->advance) * unit : 0.f;
    size_t idx = items.size();
    // Between two East Asian characters, or after a space, a line may break.
    if (idx > lineStart && (EastAsian(cp) || EastAsian(items[idx - 1].cp) || Space(items[idx - 1].cp)))
      lastBreak = idx;
    items.push_back({cp, g, adv});
    lineWidth += adv;
    // A space may hang over the edge, and the first character of a line is kept however narrow the
    // rectangle, so each line makes progress.
    if (maxWidth > 0.f && lineWidth > maxWidth && !Space(cp) && idx > lineStart) {
      // With advances of 10 and a width of 80, "hello world" overflows at the "r" (90). The last
      // break lies before the "w", so "hello " is cut off with a trimmed width of 50 and "wor"
      // carries on with 30. Without a break the word is split before the current character.
      size_t cut = lastBreak != SIZE_MAX && lastBreak > lineStart ? lastBreak : idx;
      lines.push_back({lineStart, cut, trimmed(lineStart, cut)});
      lineStart = cut;
      // Spaces that caused the break do not start the next line.
      while (lineStart < items.size() && Space(items[lineStart].cp) && lineStart < idx) ++lineStart;
      lineWidth = measure(lineStart, items.size());
      lastBreak = SIZE_MAX;
    }
  }
  out.lineCount = static_cast<int>(lines.size());
  float total = lineHeight * static_cast<float>(lines.size());
  // Rows run from top to bottom and columns from left to right: 5 is row 1, column 2, the middle
  // right. A value out of range is centred.
  int row = o.alignment / 3, col = o.alignment % 3;
  if (o.alignment < 0 || o.alignment > 8) row = col = 1;
  // With y up, this is the upper edge of the first line; later lines are subtracted from it.
  float top = row == 0 ? rect.yMax() : row == 1 ? rect.y + rect.height * 0.5f + total * 0.5f : rect.y + total;
  float ascentUnits = static_cast<float>(m.ascent) * unit;
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& L = lines[li];
    float x = col == 0 ? rect.x : col == 1 ? rect.x + (rect.width - L.width) * 0.5f : rect.xMax() - L.width;
    float lineTop = top - lineHeight * static_cast<float>(li);
    out.width = std::max(out.width, L.width);
    for (size_t i = L.begin; i < L.end; ++i) {
      const Item& it = items[i];
      if (it.g && !it.g->provided) {
        // The box stands on the baseline with a tenth of the advance free on either side. Its
        // texture rectangle is one texel of the solid corner, and the corner is 2 texels wide so
        // that filtering stays solid.
        float w = it.advance * 0.8f, h = ascentUnits * 0.7f;
        float bx = x + it.advance * 0.1f, by = lineTop - ascentUnits;
        out.quads.push_back({bx, by, bx + w, by + h, 0.f, 0.f, 1.f / FontAtlas::kAtlasSize, 1.f / FontAtlas::kAtlasSize, true});
      } else if (it.g && it.g->width > 0) {
        float x0 = x + static_cast<float>(it.g->offsetX) * unit;
        float y1 = lineTop - static_cast<float>(it.g->offsetY) * unit;
        float x1 = x0 + static_cast<float>(it.g->width) * unit;
        float y0 = y1 - static_cast<float>(it.g->height) * unit;
        // The atlas has v running down while y runs up, so the lower edge takes v1 and the upper
        // edge v0.
        out.quads.push_back({x0, y0, x1, y1, it.g->u0, it.g->v1, it.g->u1, it.g->v0, false});
      }
      x += it.advance;
    }
    // x has passed the trailing spaces by now, so the caret moves on when a space is typed.
    if (li + 1 == lines.size()) out.caret = {x, lineTop - lineHeight};
  }
  if (lines.empty()) out.caret = {rect.x, top - lineHeight};
}

}  // namespace engine
