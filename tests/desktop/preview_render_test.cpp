// A preview camera drawing one layer into a texture with a transparent background, shown by a
// RawImage over the UI: what it draws covers the panel, the rest lets the panel through.
#include <memory>
#include <vector>

#include "engine/camera.h"
#include "engine/layers.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/object_layer.h"
#include "engine/ui.h"
#include "gl_fixture.h"

using namespace engine;

namespace {

class PreviewRenderTest : public GlTest {};

}  // namespace

TEST_F(PreviewRenderTest, TransparentTargetIsCompositedOverThePanelBelow) {
  const int previewLayer = 15;
  // The main view: black, and blind to the preview layer.
  SceneObject* mainCam = world->CreateObject("Main Camera");
  mainCam->setTag("MainCamera");
  auto* main = mainCam->AddComponent<Camera>();
  main->backgroundColor = Color(0, 0, 0, 1);
  main->cullingMask = ~(1 << previewLayer);

  SceneObject* pc = world->CreateObject("PreviewCamera");
  pc->transform().setPosition({0, -50, -5});
  auto* preview = pc->AddComponent<Camera>();
  preview->targetTexture = "PreviewTexture";
  preview->targetTextureWidth = 64;
  preview->targetTextureHeight = 64;
  preview->clearFlags = CameraClearFlags::SolidColor;
  preview->backgroundColor = Color(0, 0, 0, 0);
  preview->cullingMask = 1 << previewLayer;

  // A red model in the left half of the preview's view, in front of the main camera too (which
  // must not draw it).
  SceneObject* model = world->CreateObject("Model");
  model->transform().setPosition({-1.5f, -50, 0});
  SceneObject* part = world->CreateObject("Part", &model->transform());
  part->transform().setLocalScale({3, 8, 1});
  part->AddComponent<MeshFilter>()->SetMesh("Cube");
  auto red = std::make_shared<Material>(Shader::Find("Unlit/Color"));
  red->SetColor("_Color", Color(1, 0, 0));
  part->AddComponent<MeshRenderer>()->setSharedMaterial(red);
  SetLayerRecursively(*model, previewLayer);
  SceneObject* decoy = world->CreateObject("Decoy", nullptr);
  decoy->transform().setPosition({0, 0, 5});
  decoy->AddComponent<MeshFilter>()->SetMesh("Cube");
  decoy->AddComponent<MeshRenderer>()->setSharedMaterial(red);
  SetLayerRecursively(*decoy, previewLayer);

  // A green panel with the preview over it.
  SceneObject* canvas = world->CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  auto place = [&](SceneObject* o, Vector2 pos, Vector2 size) {
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    rt->Relayout();
  };
  SceneObject* panel = world->CreateObject("Panel", &canvas->transform());
  place(panel, {100, 100}, {200, 200});
  panel->AddComponent<Image>()->color = Color(0, 1, 0, 1);
  SceneObject* shown = world->CreateObject("Preview", &panel->transform());
  place(shown, {0, 0}, {200, 200});
  shown->AddComponent<RawImage>()->texture = "PreviewTexture";
  Canvas::ForceUpdateCanvases();

  Draw(true, true);  // the target exists from the first frame's scene pass on
  Frame f = Draw(true, true);

  // The texture: opaque where the model is, fully transparent elsewhere.
  ASSERT_TRUE(s_textures->Has("PreviewTexture"));
  const GlTexture& t = s_textures->Get("PreviewTexture");
  std::vector<unsigned char> px(static_cast<size_t>(t.width * t.height * 4));
  glBindTexture(GL_TEXTURE_2D, t.id);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  auto texel = [&](int x, int y) { return &px[static_cast<size_t>((y * t.width + x) * 4)]; };
  EXPECT_GT(texel(20, 32)[0], 200);
  EXPECT_EQ(texel(20, 32)[3], 255) << "the model is opaque";
  EXPECT_EQ(texel(56, 32)[3], 0) << "the background is transparent";
  EXPECT_EQ(texel(56, 32)[0], 0);

  // On screen: red over the left of the panel, the panel's green through the rest.
  Pixel model_px = f.at(160, 200), through = f.at(270, 200), outside = f.at(50, 50);
  EXPECT_GT(model_px.r, 200);
  EXPECT_LT(model_px.g, 50);
  EXPECT_GT(through.g, 200);
  EXPECT_LT(through.r, 50);
  EXPECT_LT(outside.sum(), 30) << "the main camera does not see the preview layer";
  EXPECT_LT(f.at(320, 180).sum(), 30);
}
