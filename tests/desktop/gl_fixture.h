#pragma once
// A hidden window with an OpenGL context on SDL's offscreen driver (no display needed), the
// renderers, and a fresh world per test; frames are read back as RGB rows, top row first.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>

#include <string>

#include <memory>
#include <vector>

#include "engine/desktop/desktop_window.h"
#include "engine/desktop/font_atlas.h"
#include "engine/desktop/gl.h"
#include "engine/desktop/gl_util.h"
#include "engine/desktop/scene_renderer.h"
#include "engine/desktop/ui_renderer.h"
#include "engine/render.h"
#include "engine/screen.h"
#include "support/world_fixture.h"

struct Pixel {
  int r = 0, g = 0, b = 0;
  int sum() const { return r + g + b; }
};

struct Frame {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  // x from the left, y from the bottom, as screen points run.
  Pixel at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const unsigned char* p = &rgba[(static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  // Pixels in [x0, x1) x [y0, y1) brighter than `threshold` (sum of channels).
  int CountBright(int x0, int y0, int x1, int y1, int threshold = 120) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (at(x, y).sum() > threshold) ++n;
    return n;
  }
};

// The leak checker reports what a library allocated once the library is unloaded, and the GL
// driver unloads when the window closes: the driver and what it loaded stay in for the process.
inline void KeepGlDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("_dri.so") != std::string::npos || name.find("libLLVM") != std::string::npos ||
            name.find("mesa") != std::string::npos || name.find("libgallium") != std::string::npos)
          dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

// The window's size is the frame's size; GlTest is 640x360, screens take their own.
template <int Width, int Height>
class GlTestSized : public WorldTest {
 protected:
  static constexpr int kWidth = Width;
  static constexpr int kHeight = Height;

  static void SetUpTestSuite() { OpenSuite(kWidth, kHeight); }
  // The hidden window (of the largest size a suite draws at) and the renderers.
  static void OpenSuite(int width, int height, int shadowMapSize = 1024) {
    // Tests never need a display: SDL's offscreen driver renders with the same GL.
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    s_window = std::make_unique<engine::DesktopWindow>();
    engine::WindowOptions o;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.resizable = false;
    if (!s_window->Open(o)) {
      s_window.reset();
      return;
    }
    KeepGlDriverLoaded();
    s_textures = std::make_unique<engine::TextureCache>();
    s_font = std::make_unique<engine::FontAtlas>();
    s_font->Open();
    s_scene = std::make_unique<engine::SceneRenderer>();
    engine::SceneRendererOptions ro;
    ro.shadowMapSize = shadowMapSize;
    s_scene->Init(s_textures.get(), ro);
    s_ui = std::make_unique<engine::UiRenderer>();
    s_ui->Init(s_textures.get(), s_font.get());
  }
  static void TearDownTestSuite() {
    s_ui.reset();
    s_scene.reset();
    s_font.reset();
    s_textures.reset();
    s_window.reset();
    engine::Screen::Reset();
  }

  void SetUp() override {
    WorldTest::SetUp();
    ASSERT_TRUE(s_window) << "no OpenGL 3.3 context on SDL's offscreen driver";
    engine::Screen::SetResolution(kWidth, kHeight);
    world->GetSystem<engine::RenderSystem>()->setSimulateEffects(true);
    world->GetSystem<engine::RenderSystem>()->setDrawn(true);
  }

  // Draws the world's 3D view and UI as the desktop does, and reads the frame back.
  Frame Draw(bool scene = true, bool ui = true) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (scene) {
      world->GetSystem<engine::RenderSystem>()->Collect(frame);
      s_scene->Render(frame, kWidth, kHeight);
    }
    if (ui) {
      s_ui->ResetStats();
      if (s_scene->hasMainCamera()) s_ui->RenderWorldCanvases(&s_scene->mainViewProjection(), kWidth, kHeight);
      s_ui->RenderScreenCanvases(kWidth, kHeight);
    }
    Frame f;
    f.width = kWidth;
    f.height = kHeight;
    glReadBuffer(GL_BACK);
    f.rgba = engine::ReadFramePixels(kWidth, kHeight);
    return f;
  }

  engine::RenderFrame frame;
  static inline std::unique_ptr<engine::DesktopWindow> s_window;
  static inline std::unique_ptr<engine::TextureCache> s_textures;
  static inline std::unique_ptr<engine::FontAtlas> s_font;
  static inline std::unique_ptr<engine::SceneRenderer> s_scene;
  static inline std::unique_ptr<engine::UiRenderer> s_ui;
};

using GlTest = GlTestSized<640, 360>;
