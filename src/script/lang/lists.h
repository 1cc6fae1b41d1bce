// Intrusive doubly linked lists of the script code. Every element carries its own links and
// the list it belongs to, so it can leave its list when it is destroyed, and a list destroys
// the elements it still holds when it is destroyed itself. A list is a node too, so a list can
// be an element of another list.
//
// Two families with the same layout: TreeNode / TreeList (statements, variables) and
// ItemNode / ItemList (name sets, branch table). ItemList adds indexed access.
#pragma once

#include <cstdint>

class TreeList;
class ItemList;

class TreeNode {
 public:
  TreeNode() = default;
  // Leaves the owner list, if any.
  virtual ~TreeNode();
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;

  TreeNode* prev = nullptr;
  TreeNode* next = nullptr;
  TreeList* owner = nullptr;  // null while in no list
};

class TreeList : public TreeNode {
 public:
  TreeList() = default;
  // Deletes every element (heap objects, through their virtual destructors), then leaves the
  // list it belongs to itself.
  ~TreeList() override;

  // Inserts a chain of nodes (linked through `next`, ended by a null next) in front of
  // `before`, or at the end when `before` is null. Every node gets this list as owner. Returns
  // the last node inserted (null for a null chain, which changes nothing).
  TreeNode* Insert(TreeNode* before, TreeNode* chain);
  // Unlinks `node`, clears its links and owner and lowers the count. Returns the node, or null
  // (changing nothing) when the list is empty or the node does not belong to this list.
  TreeNode* Remove(TreeNode* node);

  TreeNode* head = nullptr;
  TreeNode* tail = nullptr;
  int32_t count = 0;
};

class ItemNode {
 public:
  ItemNode() = default;
  virtual ~ItemNode();
  ItemNode(const ItemNode&) = delete;
  ItemNode& operator=(const ItemNode&) = delete;

  ItemNode* prev = nullptr;
  ItemNode* next = nullptr;
  ItemList* owner = nullptr;
};

class ItemList : public ItemNode {
 public:
  ItemList() = default;
  ~ItemList() override;

  // As TreeList::Insert; a null chain is ignored.
  ItemNode* Insert(ItemNode* before, ItemNode* chain);
  // Does nothing and returns null unless the list is non-empty, the node is given and it
  // belongs to this list.
  ItemNode* Remove(ItemNode* node);
  // Element at `index`: 0 is the head, a negative index counts from the tail (-1 the last).
  // Null out of range. The walk starts at the nearer end.
  ItemNode* At(int32_t index) const;

  ItemNode* head = nullptr;
  ItemNode* tail = nullptr;
  int32_t count = 0;
};
