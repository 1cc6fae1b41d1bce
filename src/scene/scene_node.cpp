/*
 * Keeps the scene tree linked and carries messages, updates and draws down through it. A group
 * stores just its last child; the children's next_ links form a ring, so last_->next_ is the first
 * child and both ends are found without a search. Teardown runs from Destroy through the virtual
 * Detach, where a group first destroys its children and then takes the shared DetachSteps, and
 * ends in delete, so a destroyed node must have come from new.
 */
#include "scene/scene_node.h"

#include <vector>

// --- SceneNode ------------------------------------------------------------------------------

void SceneNode::DetachSteps() {
  // The message and Hide go out while parent_ is still set, so overrides of HandleMessage and
  // SetFlags can still reach the tree.
  HandleMessage(NodeMessage::Detached, 0, 0);
  Hide();
  if (parent_) {
    SceneGroup* p = parent_;
    // RemoveChild leaves this node's next_ alone, which lets the focus step below still read the
    // following sibling; the links are cleared last.
    p->RemoveChild(this);
    if (p->focus_ == this) {
      // The focus passes to the next sibling in the ring, or to none when no sibling is left.
      p->SetFocus(p->last_ ? next_ : nullptr);
    }
    parent_ = nullptr;
    next_ = nullptr;
  }
}

void SceneNode::Detach() {
  DetachSteps();
}

int SceneNode::Destroy() {
  Detach();
  delete this;
  return 0;
}

int SceneNode::HandleMessage(uint32_t code, MessageArg a, MessageArg) {
  if (code == NodeMessage::CountNodes && a) ++*reinterpret_cast<int*>(a);
  return 1;
}

int SceneNode::RouteMessage(int route, uint32_t code, MessageArg a, MessageArg b) {
  if (route >= NodeRoute::Self && route <= NodeRoute::Broadcast) return HandleMessage(code, a, b);
  return 1;
}

void SceneNode::SetFlags(uint16_t mask, int on) {
  if (on)
    flags_ |= mask;
  else
    flags_ &= static_cast<uint16_t>(~mask);
}

void SceneNode::Show() {
  if (!(flags_ & NodeFlag::Shown)) SetFlags(NodeFlag::Shown, 1);
}

void SceneNode::Hide() {
  if (flags_ & NodeFlag::Shown) SetFlags(NodeFlag::Shown, 0);
}

SceneNode* SceneNode::NextSibling() const {
  // The ring has no end mark, so the last child is recognised through last_; without this test a
  // sibling loop would go round for ever.
  if (!parent_ || parent_->last_ == this) return nullptr;
  return next_;
}

SceneNode* SceneNode::PrevSibling() const {
  if (!parent_ || parent_->FirstChild() == this) return nullptr;
  // Without a back link, the predecessor is found by walking the ring from the last child, at a
  // cost that grows with the number of siblings.
  SceneNode* n = parent_->last_;
  while (n && n->next_ != this) {
    n = n->next_;
    if (n == parent_->last_) return nullptr;
  }
  return n;
}

// --- SceneGroup -----------------------------------------------------------------------------

int SceneGroup::AddChild(SceneNode* node) {
  node->parent_ = this;
  if (last_) {
    // With children A and B, last_ is B and B points to A; adding C makes C point to A and B point
    // to C.
    node->next_ = last_->next_;
    last_->next_ = node;
  } else {
    node->next_ = node;  // a first child points to itself
  }
  last_ = node;
  return node->HandleMessage(NodeMessage::Attached, 0, 0);
}

void SceneGroup::RemoveChild(SceneNode* node) {
  if (!last_ || !node) return;
  SceneNode* prev = last_;
  do {
    if (prev->next_ == node) {
      if (node == prev) {  // the only child
        last_ = nullptr;
      } else {
        prev->next_ = node->next_;
        // The predecessor becomes the new last child; its next_ already points to the first.
        if (last_ == node) last_ = prev;
      }
      return;
    }
    prev = prev->next_;
  } while (prev != last_);
}

void SceneGroup::SetFocus(SceneNode* node) {
  if (focus_ == node) return;
  if (focus_) focus_->SetFlags(NodeFlag::Focused, 0);
  if (node) node->SetFlags(NodeFlag::Focused, 1);
  focus_ = node;
}

int SceneGroup::ChildCount() const {
  int n = 0;
  for (SceneNode* c = FirstChild(); c; c = c->NextSibling()) ++n;
  return n;
}

void SceneGroup::DetachChildren() {
  // Hide every child from the last back to the first.
  if (last_) {
    // The copy allows one backward pass, and every child is hidden before the first is destroyed.
    std::vector<SceneNode*> children;
    for (SceneNode* c = FirstChild(); c; c = c->NextSibling()) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->Hide();
  }
  // Destroy from the last child backwards; each one removes itself from the list.
  while (last_) {
    SceneNode* c = last_;
    c->Destroy();  // detaches first, which removes it from this list
  }
  focus_ = nullptr;
}

void SceneGroup::Detach() {
  DetachChildren();
  DetachSteps();
}

int SceneGroup::HandleGroupMessage(uint32_t code, MessageArg a, MessageArg b) {
  if (code == NodeMessage::CountNodes) {
    SceneNode::HandleMessage(code, a, b);
    for (SceneNode* c = FirstChild(); c; c = c->NextSibling()) c->HandleMessage(code, a, b);
  }
  return 1;
}

int SceneGroup::HandleMessage(uint32_t code, MessageArg a, MessageArg b) {
  return HandleGroupMessage(code, a, b);
}

// Focus and First follow a single path downwards, and a missing child on the way ends it with 1
// and nothing handled. Broadcast handles the group before its children and drops their answers.
int SceneGroup::RouteMessage(int route, uint32_t code, MessageArg a, MessageArg b) {
  switch (route) {
    case NodeRoute::Self:
      return HandleMessage(code, a, b);
    case NodeRoute::Focus:
      return focus_ ? focus_->RouteMessage(NodeRoute::Focus, code, a, b) : 1;
    case NodeRoute::First: {
      SceneNode* first = FirstChild();
      return first ? first->RouteMessage(NodeRoute::First, code, a, b) : 1;
    }
    case NodeRoute::Broadcast:
      HandleMessage(code, a, b);
      for (SceneNode* c = FirstChild(); c; c = c->NextSibling())
        c->RouteMessage(NodeRoute::Broadcast, code, a, b);
      return 1;
    default:
      return 1;
  }
}

void SceneGroup::Update() {
  SceneNode* c = FirstChild();
  while (c) {
    // Read the next sibling first: the child may detach itself during its update.
    SceneNode* next = c->NextSibling();
    c->Update();
    c = next;
  }
}

void SceneGroup::Draw(DrawContext* context) {
  for (SceneNode* c = FirstChild(); c; c = c->NextSibling()) c->Draw(context);
}
