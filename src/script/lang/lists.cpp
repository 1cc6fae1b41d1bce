/*
 * Links and unlinks nodes that carry their own prev, next and owner, using one set of templates
 * for both list families. Destruction works from either side: a node removes itself through its
 * owner, and a list deletes its head until none is left, each deletion moving the head on. Since
 * removal clears the owner, a node taken out by hand can be deleted later without touching the
 * list.
 */
#include "script/lang/lists.h"

namespace {

template <class List, class Node>
Node* InsertChain(List& list, Node* before, Node* chain) {
  // The chain's nodes must be in no list: their owner is overwritten without unlinking them from a
  // former one.
  if (!chain) return nullptr;
  Node* last = chain;
  for (Node* n = chain;; n = n->next) {
    n->owner = &list;
    ++list.count;
    last = n;
    if (!n->next) break;
  }
  // A `before` that belongs to another list counts as null, so the chain goes to the end. Putting
  // X, Y before B in A, B gives A, X, Y, B and raises the count from 2 to 4.
  if (before && before->owner == &list) {
    chain->prev = before->prev;
    last->next = before;
    if (before->prev) {
      before->prev->next = chain;
    } else {
      list.head = chain;
    }
    before->prev = last;
  } else {
    chain->prev = list.tail;
    last->next = nullptr;
    if (list.tail) {
      list.tail->next = chain;
    } else {
      list.head = chain;
    }
    list.tail = last;
  }
  // Inner links of the chain: each node's prev is the one before it.
  for (Node* n = chain; n != last; n = n->next) n->next->prev = n;
  return last;
}

template <class List, class Node>
Node* RemoveNode(List& list, Node* node) {
  if (list.count == 0 || !node || node->owner != &list) return nullptr;
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    list.head = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    list.tail = node->prev;
  }
  node->prev = nullptr;
  node->next = nullptr;
  node->owner = nullptr;
  --list.count;
  return node;
}

template <class List>
void DeleteAll(List& list) {
  while (list.head) {
    auto* first = list.head;
    delete first;                                     // the element's destructor unlinks it
    if (list.head == first) RemoveNode(list, first);  // never loop on a node that stayed
  }
}

}  // namespace

TreeNode::~TreeNode() {
  if (owner) owner->Remove(this);
}

TreeList::~TreeList() {
  DeleteAll(*this);
}

TreeNode* TreeList::Insert(TreeNode* before, TreeNode* chain) {
  return InsertChain(*this, before, chain);
}

TreeNode* TreeList::Remove(TreeNode* node) {
  return RemoveNode(*this, node);
}

ItemNode::~ItemNode() {
  if (owner) owner->Remove(this);
}

ItemList::~ItemList() {
  DeleteAll(*this);
}

ItemNode* ItemList::Insert(ItemNode* before, ItemNode* chain) {
  return InsertChain(*this, before, chain);
}

ItemNode* ItemList::Remove(ItemNode* node) {
  return RemoveNode(*this, node);
}

ItemNode* ItemList::At(int32_t index) const {
  if (index < 0) {
    if (index < -count) return nullptr;
    // With five elements, -1 becomes 4 and -5 becomes 0, while -6 was refused above. Index 3 is
    // then reached from the tail in one step.
    index += count;
  }
  if (index >= count) return nullptr;
  if (index > count / 2) {
    ItemNode* n = tail;
    for (int32_t i = count - 1; i > index; --i) n = n->prev;
    return n;
  }
  ItemNode* n = head;
  for (int32_t i = 0; i < index; ++i) n = n->next;
  return n;
}
