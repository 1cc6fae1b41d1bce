/*
 * Keeps layers in step with scene nodes by turning node messages and node calls into layer calls.
 * An attached node sends LinkLayer to its parent; the parent puts that layer under its own and
 * then renumbers its children, and each child that owns a layer stores its number as the layer's
 * z. Position, the Shown flag and detaching go to the node first or the layer first as each
 * override needs, so both trees change within one call.
 */
#include "scene/layer_nodes.h"

WindowRootNode* TheWindowRoot = nullptr;
SpriteGroup* TheSceneRoot = nullptr;

namespace {

// A float cast to int is undefined when the value does not fit, so NaN becomes 0 and the ends are
// clamped first. As a float, 2147483647 rounds to 2^31, hence the >= test. -3.7 gives -3.
int TruncPosition(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(f);
}

// Every child uses up a number, even one that ignores the message, so z values may have gaps but
// keep sibling order.
void RenumberChildren(SceneGroup* group) {
  MessageArg i = 0;
  for (SceneNode* c = group->FirstChild(); c; c = c->NextSibling(), ++i)
    c->HandleMessage(NodeMessage::SetLayerZ, i, 0);
}

// The parent does the linking because it knows its own layer. A node without a parent sends
// nothing.
void SendLinkLayer(SceneNode* node, Layer* layer) {
  if (node->Parent())
    node->Parent()->HandleMessage(NodeMessage::LinkLayer, reinterpret_cast<MessageArg>(layer), 0);
}

// The layer messages of both layer-holding groups: LinkLayer puts the child's layer under
// `layer` and renumbers the children, SetLayerZ sets the group's own depth, RestackLayers
// renumbers. False for any other message.
bool HandleLayerMessage(SceneGroup* group, Layer* layer, uint32_t code, MessageArg a) {
  switch (code) {
    case NodeMessage::LinkLayer:
      // A null layer links nothing, but the children are still renumbered.
      if (a) reinterpret_cast<Layer*>(a)->SetParent(layer);
      RenumberChildren(group);
      return true;
    case NodeMessage::SetLayerZ:
      // The qualified call runs Layer's own SetZ without virtual dispatch.
      layer->Layer::SetZ(static_cast<int>(a));
      return true;
    case NodeMessage::RestackLayers:
      RenumberChildren(group);
      return true;
    default:
      return false;
  }
}

}  // namespace

// --- WindowRootNode --------------------------------------------------------------------------

WindowRootNode::WindowRootNode() = default;

void WindowRootNode::Renumber() {
  RenumberChildren(this);
}

int WindowRootNode::HandleMessage(uint32_t code, MessageArg a, MessageArg b) {
  if (HandleLayerMessage(this, this, code, a)) return 1;
  return SpriteGroup::HandleMessage(code, a, b);
}

// --- LayerGroupNode --------------------------------------------------------------------------

LayerGroupNode::LayerGroupNode() : Layer(nullptr) {
  SetClipChildren(0);
}

void LayerGroupNode::Renumber() {
  RenumberChildren(this);
}

int LayerGroupNode::HandleMessage(uint32_t code, MessageArg a, MessageArg b) {
  if (code == NodeMessage::Attached) {
    SendLinkLayer(this, this);
    return 1;
  }
  if (HandleLayerMessage(this, this, code, a)) return 1;
  return SpriteGroup::HandleMessage(code, a, b);
}

void LayerGroupNode::SetFlags(uint16_t mask, int on) {
  // The test is for equality: a mask that combines Shown with other bits changes the node's flags
  // but leaves the layer's visibility alone.
  if (mask == NodeFlag::Shown) SetVisible(on ? 1 : 0);
  SceneNode::SetFlags(mask, on);
}

void LayerGroupNode::SetPosition(float x, float y) {
  SpriteNode::SetPosition(x, y);
  // The node keeps the fraction and the layer gets whole pixels: 10.8 stays 10.8 in the node and
  // places the layer at 10.
  Layer::SetPosition(TruncPosition(x), TruncPosition(y));
}

void LayerGroupNode::Detach() {
  SpriteGroup::Detach();
  // A detached node's layer leaves its old parent layer (its area is repainted), so the old
  // parent can never delete this node a second time.
  Layer::SetParent(nullptr);
}

// --- LayerSpriteBase -------------------------------------------------------------------------

int LayerSpriteBase::HandleMessage(uint32_t code, MessageArg a, MessageArg b) {
  switch (code) {
    case NodeMessage::Attached:
      // A leaf passes its layer through OwnLayer because this base is not itself a Layer.
      SendLinkLayer(this, OwnLayer());
      return 1;
    case NodeMessage::SetLayerZ:
      OwnLayer()->SetZ(static_cast<int>(a));
      return 1;
    default:
      return SpriteNode::HandleMessage(code, a, b);
  }
}

void LayerSpriteBase::SetFlags(uint16_t mask, int on) {
  if (mask == NodeFlag::Shown) OwnLayer()->SetVisible(on ? 1 : 0);
  SceneNode::SetFlags(mask, on);
}

void LayerSpriteBase::SetPosition(float x, float y) {
  SpriteNode::SetPosition(x, y);
  OwnLayer()->SetPosition(TruncPosition(x), TruncPosition(y));
}

void LayerSpriteBase::Detach() {
  SpriteNode::Detach();
  OwnLayer()->SetParent(nullptr);
}

// --- leaves ----------------------------------------------------------------------------------

SurfaceLayerNode::SurfaceLayerNode(DibImage* image, const RECT* source_rect)
    : SurfaceLayer(nullptr, image, source_rect) {}

SurfaceSpriteNode::SurfaceSpriteNode(int width, int height) : SurfaceSprite(nullptr, 32) {
  SurfaceSprite::Create(width, height);
}
