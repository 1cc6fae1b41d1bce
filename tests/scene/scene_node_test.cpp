// Scene nodes: attach, detach and destroy orders, routes, focus and the Shown flag, seen through
// nodes that record every message, flag change and destruction into one journal.
#include "scene/scene_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

// A code without a case comes out as "msg" and its decimal number, which is why 0x777 reads
// msg1911 in the route test.
std::string MessageName(uint32_t code) {
  switch (code) {
    case NodeMessage::CountNodes:
      return "count";
    case NodeMessage::Attached:
      return "attached";
    case NodeMessage::Detached:
      return "detached";
    default:
      return "msg" + std::to_string(code);
  }
}

// Entries are written before Base is called, so a group's entry precedes those its children add
// during the same call.
template <typename Base>
class Recording : public Base {
 public:
  Recording(Journal* journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  ~Recording() override { journal_->push_back(name_ + ":deleted"); }
  int HandleMessage(uint32_t code, MessageArg a, MessageArg b) override {
    if (code != NodeMessage::CountNodes) journal_->push_back(name_ + ":" + MessageName(code));
    return Base::HandleMessage(code, a, b);
  }
  void SetFlags(uint16_t mask, int on) override {
    journal_->push_back(name_ + ":flags" + std::to_string(mask) + (on ? "+" : "-"));
    Base::SetFlags(mask, on);
  }
  void Update() override {
    journal_->push_back(name_ + ":update");
    Base::Update();
  }
  void Draw(DrawContext* context) override {
    journal_->push_back(name_ + ":draw");
    Base::Draw(context);
  }

 private:
  Journal* journal_;
  std::string name_;
};

using Leaf = Recording<SceneNode>;
using Group = Recording<SceneGroup>;

class SceneNodeTest : public ::testing::Test {
 protected:
  // Nodes write into this journal even while being deleted; as a fixture member it outlives the
  // locals of a test body.
  Journal j;
};

TEST_F(SceneNodeTest, ChildrenUpdateAndDrawInOrderAndSiblingsEndWithNull) {
  auto* g = new Group(&j, "G");
  auto* p = new Leaf(&j, "P");
  auto* q = new Leaf(&j, "Q");
  auto* r = new Leaf(&j, "R");
  g->AddChild(p);
  g->AddChild(q);
  g->AddChild(r);
  // Only the child hears Attached, and no flags entry appears because a new node already counts as
  // shown.
  EXPECT_EQ(j, (Journal{"P:attached", "Q:attached", "R:attached"}));
  j.clear();
  g->Update();
  g->Draw(nullptr);
  EXPECT_EQ(j, (Journal{"G:update", "P:update", "Q:update", "R:update", "G:draw", "P:draw",
                        "Q:draw", "R:draw"}));
  EXPECT_EQ(g->FirstChild(), p);
  EXPECT_EQ(g->LastChild(), r);
  EXPECT_EQ(p->PrevSibling(), nullptr);
  EXPECT_EQ(r->NextSibling(), nullptr);
  EXPECT_EQ(q->PrevSibling(), p);
  EXPECT_EQ(q->NextSibling(), r);
  EXPECT_EQ(p->Parent(), g);
  g->Destroy();
}

TEST_F(SceneNodeTest, ShowAndHideCallSetFlagsOnlyOnAChange) {
  Leaf n(&j, "N");
  n.Show();
  EXPECT_TRUE(j.empty());
  // The repeated Hide and Show find Shown (mask 1) already as asked and skip SetFlags, so four
  // calls leave two entries.
  n.Hide();
  n.Hide();
  n.Show();
  n.Show();
  EXPECT_EQ(j, (Journal{"N:flags1-", "N:flags1+"}));
  j.clear();
}

TEST_F(SceneNodeTest, DestroyingNestedGroupsGoesDeepestFirstAndDetachesEachNode) {
  auto* a = new Group(&j, "A");
  auto* b = new Group(&j, "B");
  auto* c = new Leaf(&j, "C");
  auto* d = new Leaf(&j, "D");
  auto* e = new Leaf(&j, "E");
  a->AddChild(b);
  a->AddChild(e);
  b->AddChild(c);
  b->AddChild(d);
  j.clear();
  // E and B were already hidden by A, so their own detaching adds no flags entry. A has no parent
  // to hide it first, so its Shown flag is cleared by its own detach, after the Detached message.
  a->Destroy();
  // A hides its children last first, then destroys them last first; B does the same with its
  // own children before it detaches; every node hears Detached before it leaves its parent.
  EXPECT_EQ(j, (Journal{"E:flags1-", "B:flags1-",                              // A hides
                        "E:detached", "E:deleted",                             // A destroys E
                        "D:flags1-", "C:flags1-",                              // B hides
                        "D:detached", "D:deleted", "C:detached", "C:deleted",  // B's children
                        "B:detached", "B:deleted", "A:detached", "A:flags1-", "A:deleted"}));
}

TEST_F(SceneNodeTest, DetachedNodeStaysHiddenWhenAttachedAgain) {
  SceneGroup g;
  auto* n = new Leaf(&j, "N");
  g.AddChild(n);
  n->Detach();
  EXPECT_EQ(n->Parent(), nullptr);
  EXPECT_EQ(g.FirstChild(), nullptr);
  EXPECT_FALSE(n->IsShown());
  // Attaching does not set Shown again; a caller that wants the node visible has to call Show.
  g.AddChild(n);
  EXPECT_FALSE(n->IsShown());
  EXPECT_EQ(j, (Journal{"N:attached", "N:detached", "N:flags1-", "N:attached"}));
  // g is a local, so it is only detached here; Destroy would also delete it.
  g.Detach();
}

TEST_F(SceneNodeTest, CountNodesBroadcastAddsOnePerNode) {
  SceneGroup g;
  for (int i = 0; i < 3; ++i) g.AddChild(new SceneNode);
  int counter = 0;
  // The first argument points to a counter that each node adds one to: the group and its three
  // children make 4.
  g.HandleMessage(NodeMessage::CountNodes, reinterpret_cast<MessageArg>(&counter), 0);
  EXPECT_EQ(counter, 4);
  counter = 0;
  g.RouteMessage(NodeRoute::Broadcast, NodeMessage::CountNodes,
                 reinterpret_cast<MessageArg>(&counter), 0);
  // The broadcast asks the group (which counts its subtree) and then every child again.
  EXPECT_EQ(counter, 7);
  g.Detach();
}

TEST_F(SceneNodeTest, RoutesReachTheRightNodes) {
  auto* root = new Group(&j, "Root");
  auto* mid = new Group(&j, "Mid");
  auto* leaf = new Leaf(&j, "Leaf");
  auto* other = new Leaf(&j, "Other");
  root->AddChild(mid);
  root->AddChild(other);
  mid->AddChild(leaf);
  j.clear();
  // 0x777 is 1911 in decimal. A group does not hand this code down by itself, so a broadcast
  // reaches each node once, while CountNodes, which it does hand down, reaches the children twice.
  const uint32_t code = 0x777;

  struct Case {
    int route;
    Journal expected;
  };
  // First and Focus deliver only at the end of their chain. The result is 1 even when nobody gets
  // the message, as with no focus child or the unknown route 7, so it cannot tell whether a node
  // was reached.
  const Case cases[] = {
      {NodeRoute::Self, {"Root:msg1911"}},
      {NodeRoute::First, {"Leaf:msg1911"}},  // down the chain of first children
      {NodeRoute::Focus, {}},                // no focus child anywhere
      {NodeRoute::Broadcast, {"Root:msg1911", "Mid:msg1911", "Leaf:msg1911", "Other:msg1911"}},
      {7, {}},
  };
  for (const Case& c : cases) {
    j.clear();
    EXPECT_EQ(root->RouteMessage(c.route, code, 0, 0), 1) << c.route;
    EXPECT_EQ(j, c.expected) << "route " << c.route;
  }

  root->SetFocus(mid);
  mid->SetFocus(leaf);
  j.clear();
  root->RouteMessage(NodeRoute::Focus, code, 0, 0);
  EXPECT_EQ(j, (Journal{"Leaf:msg1911"}));

  SceneGroup empty;
  EXPECT_EQ(empty.RouteMessage(NodeRoute::First, code, 0, 0), 1);
  root->Destroy();
}

TEST_F(SceneNodeTest, FocusFlagsAndFocusPassingOnDetach) {
  SceneGroup g;
  auto* a = new Leaf(&j, "A");
  auto* b = new Leaf(&j, "B");
  g.AddChild(a);
  g.AddChild(b);
  j.clear();
  g.SetFocus(a);
  g.SetFocus(a);  // unchanged: nothing
  g.SetFocus(b);
  // Mask 4 is the Focused flag. The old focus child loses it before the new one gains it, so both
  // do not hold it together.
  EXPECT_EQ(j, (Journal{"A:flags4+", "A:flags4-", "B:flags4+"}));
  EXPECT_EQ(a->Flags() & NodeFlag::Focused, 0);
  EXPECT_NE(b->Flags() & NodeFlag::Focused, 0);

  // Detaching the focus child passes the focus to its next sibling (round the ring).
  b->Detach();
  // b is the last child, so its next sibling round the ring is a.
  EXPECT_EQ(g.FocusChild(), a);
  // The only child, detached while focused, leaves no focus.
  a->Detach();
  EXPECT_EQ(g.FocusChild(), nullptr);
  delete a;
  delete b;
}

TEST_F(SceneNodeTest, ChildMayDetachItselfDuringItsUpdate) {
  struct SelfRemoving : SceneNode {
    Journal* j;
    explicit SelfRemoving(Journal* journal) : j(journal) {}
    void Update() override {
      j->push_back("self");
      // Destroy deletes this object, so the journal entry has to come first and no member may be
      // touched afterwards.
      Destroy();
    }
  };
  SceneGroup g;
  g.AddChild(new Leaf(&j, "A"));
  g.AddChild(new SelfRemoving(&j));
  g.AddChild(new Leaf(&j, "C"));
  j.clear();
  // The second child is gone when its Update returns, so the group cannot take the next sibling
  // from it afterwards; C:update shows that the walk still goes on.
  g.Update();
  EXPECT_EQ(j, (Journal{"A:update", "self", "C:update"}));
  EXPECT_EQ(g.ChildCount(), 2);
  g.Detach();
}

TEST_F(SceneNodeTest, RemoveChildIgnoresStrangersAndKeepsTheRing) {
  SceneGroup g;
  // These locals are destroyed before g, so the test takes all three children out again before it
  // ends.
  SceneNode a, b, c, stranger;
  g.AddChild(&a);
  g.AddChild(&b);
  g.AddChild(&c);
  g.RemoveChild(&stranger);
  EXPECT_EQ(g.ChildCount(), 3);
  g.RemoveChild(&c);  // the last child: its predecessor becomes last
  EXPECT_EQ(g.LastChild(), &b);
  g.RemoveChild(&a);
  EXPECT_EQ(g.FirstChild(), &b);
  g.RemoveChild(&b);
  EXPECT_EQ(g.FirstChild(), nullptr);
}

}  // namespace
