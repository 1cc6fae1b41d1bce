// Scene nodes that each own one layer and keep the layer tree in the shape of the node tree:
// an attached node's layer is linked under the layer of its parent node, its z is the node's
// index among its siblings, and moving, showing and hiding the node move, show and hide the
// layer. Each node holds its layer by value; deleting it through the layer destroys the node.
//
// TheWindowRoot carries everything shown; TheSceneRoot is updated every frame and never drawn.
#pragma once

#include <cstdint>

#include "scene/layer.h"
#include "scene/layer_root.h"
#include "scene/sprite_node.h"

// The root of both trees, bound to the main window.
class WindowRootNode : public SpriteGroup, public WindowLayerRoot {
 public:
  WindowRootNode();

  // LinkLayer and RestackLayers; SetLayerZ goes to its own layer, which a root ignores.
  int HandleMessage(uint32_t code, MessageArg a, MessageArg b) override;
  using Layer::Update;
  using SpriteGroup::SetPosition;  // the node's position does not move its layer
  // The node interface comes first; the layer's own are reached as Layer::AddChild and so on.
  using SceneGroup::AddChild;
  using SceneGroup::RemoveChild;
  using SpriteGroup::Update;

  WindowLayerRoot* LayerRootPart() { return this; }
  // Sends SetLayerZ(i) to every child, i counting every child.
  void Renumber();
};

// A container: its layer has empty bounds and does not clip its children, so it only places
// and stacks them.
class LayerGroupNode : public SpriteGroup, public Layer {
 public:
  LayerGroupNode();

  int HandleMessage(uint32_t code, MessageArg a, MessageArg b) override;
  // The Shown bit alone also shows or hides the layer.
  void SetFlags(uint16_t mask, int on) override;
  // The layer follows, at the position truncated toward zero.
  void SetPosition(float x, float y) override;
  // The group part of a detach, then the layer leaves its old parent layer.
  void Detach() override;
  using Layer::Update;
  using SceneGroup::AddChild;
  using SceneGroup::RemoveChild;
  using SpriteGroup::Update;

  Layer* OwnLayer() { return this; }
  void Renumber();
};

// The common base of the two leaf kinds.
class LayerSpriteBase : public SpriteNode {
 public:
  LayerSpriteBase() : SpriteNode(0) {}

  int HandleMessage(uint32_t code, MessageArg a, MessageArg b) override;
  void SetFlags(uint16_t mask, int on) override;
  void SetPosition(float x, float y) override;
  // The detach steps, then the layer leaves its old parent layer.
  void Detach() override;

  virtual Layer* OwnLayer() = 0;
};

// Shows a given image (not owned), the source rectangle or the whole image.
class SurfaceLayerNode : public LayerSpriteBase, public SurfaceLayer {
 public:
  SurfaceLayerNode(DibImage* image, const RECT* source_rect);
  Layer* OwnLayer() override { return this; }
  using Layer::Update;
  using LayerSpriteBase::SetPosition;
  using LayerSpriteBase::Update;
};

// Owns a 32-bit image of its own, which the game draws into directly.
class SurfaceSpriteNode : public LayerSpriteBase, public SurfaceSprite {
 public:
  SurfaceSpriteNode(int width, int height);
  Layer* OwnLayer() override { return this; }
  DibImage* Image() { return this; }
  using Layer::Update;
  using LayerSpriteBase::GetBounds;
  using LayerSpriteBase::SetPosition;
  using LayerSpriteBase::Update;
};

// Start-up creates these; the window root lives until the program ends.
extern WindowRootNode* TheWindowRoot;
extern SpriteGroup* TheSceneRoot;
