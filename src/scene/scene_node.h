// Scene nodes: the base of every visual object. Nodes form trees (a group owns its children,
// kept in a circular list through each child's next link), are updated once per frame, can be
// drawn, and talk to each other with numbered messages.
//
// A node in a tree is destroyed only through SceneNode::Destroy, which detaches it first; the
// destructors themselves neither detach nor free children.
#pragma once

#include <cstdint>

class SceneGroup;
struct DrawContext;

// Flag bits of a node.
struct NodeFlag {
  static constexpr uint16_t Shown = 1;
  static constexpr uint16_t Focused = 4;
};

// The route argument of SceneNode::RouteMessage.
struct NodeRoute {
  enum : int { Self = 0, Focus = 1, First = 2, Broadcast = 3 };
};

// Message codes of SceneNode::HandleMessage. A node that does not know a code returns 1 and
// does nothing, so any message may be sent to any node. Arguments are pointer-sized.
struct NodeMessage {
  enum : uint32_t {
    CountNodes = 0,              // a: int* counter
    Attached = 1,                // sent by SceneGroup::AddChild to the new child
    Detached = 2,                // sent by SceneNode::Detach to the node itself
    Callback = 0x4001,           // sprites: run the user callback
    GetTransform = 0x4002,       // a: Matrix4** out, b: TransformParams* out
    GetWorldTransform = 0x4003,  // a: Matrix4* in/out, b: TransformParams* in/out
    HitTest = 0x4004,            // a: POINT*, b: SceneNode** out
    CollectDirty = 0x4065,
    CommitDirty = 0x4066,
    MarkChanged = 0x4067,
    AddDirtyRect = 0x4068,
    PaintWindow = 0x4069,
    LinkLayer = 0x40C9,  // a: Layer* of the child
    SetLayerZ = 0x40CA,  // a: index among the siblings
    RestackLayers = 0x40CB,
  };
};

using MessageArg = intptr_t;

class SceneNode {
 public:
  SceneNode() = default;
  virtual ~SceneNode() = default;
  SceneNode(const SceneNode&) = delete;
  SceneNode& operator=(const SceneNode&) = delete;

  // Sends Detached to itself, hides itself and leaves its parent. The node stays alive.
  virtual void Detach();
  // Detach, then delete. Returns 0.
  virtual int Destroy();
  // CountNodes adds 1 to the counter; every code returns 1.
  virtual int HandleMessage(uint32_t code, MessageArg a, MessageArg b);
  // Routes 0 to 3 reach HandleMessage; other routes return 1.
  virtual int RouteMessage(int route, uint32_t code, MessageArg a, MessageArg b);
  virtual void Update() {}
  virtual void Draw(DrawContext* context) { (void)context; }
  // on non-zero: flags |= mask; zero: flags &= ~mask.
  virtual void SetFlags(uint16_t mask, int on);
  // Through the virtual SetFlags, and only when the Shown bit actually changes.
  virtual void Show();
  virtual void Hide();

  SceneGroup* Parent() const { return parent_; }
  uint16_t Flags() const { return flags_; }
  bool IsShown() const { return (flags_ & NodeFlag::Shown) != 0; }
  // Null for the parent's last child (respectively first child) and for a detached node.
  SceneNode* NextSibling() const;
  SceneNode* PrevSibling() const;

 protected:
  // The detach steps shared by every node kind.
  void DetachSteps();

 private:
  friend class SceneGroup;
  SceneGroup* parent_ = nullptr;
  SceneNode* next_ = nullptr;
  uint16_t flags_ = NodeFlag::Shown;
};

// A node with an ordered list of children that it owns.
class SceneGroup : public virtual SceneNode {
 public:
  SceneGroup() = default;

  // Hides and destroys every child (last first), clears the focus, then detaches itself.
  void Detach() override;
  // CountNodes: adds 1 and passes it to every child.
  int HandleMessage(uint32_t code, MessageArg a, MessageArg b) override;
  int RouteMessage(int route, uint32_t code, MessageArg a, MessageArg b) override;
  // Every child, first to last; a child may detach itself during its own update.
  void Update() override;
  // Every child, first to last: the last child is drawn on top.
  void Draw(DrawContext* context) override;

  // Appends the node (which must not have a parent) and sends it Attached; returns its answer.
  int AddChild(SceneNode* node);
  // Unlinks the node from the list; a node that is not a child is ignored. The node's own
  // fields are left alone.
  void RemoveChild(SceneNode* node);
  SceneNode* FirstChild() const { return last_ ? last_->next_ : nullptr; }
  SceneNode* LastChild() const { return last_; }
  SceneNode* FocusChild() const { return focus_; }
  void SetFocus(SceneNode* node);
  int ChildCount() const;

 protected:
  // The group part of a detach (children and focus), without the node's own detach steps.
  void DetachChildren();
  int HandleGroupMessage(uint32_t code, MessageArg a, MessageArg b);

 private:
  friend class SceneNode;
  SceneNode* last_ = nullptr;
  SceneNode* focus_ = nullptr;
};
