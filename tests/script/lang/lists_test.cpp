/*
 * Exercises two linked lists, TreeList and ItemList, whose elements carry their own next, prev and
 * owner links. A list deletes the elements it still holds when it is destroyed, so the test
 * elements write their value to a log in their destructors, and the log shows that each was
 * destroyed once. The log is declared ahead of the lists because their destructors still write to
 * it. After a change the links, the owners and the count are checked against each other.
 */
#include "script/lang/lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace {

// Elements that record their destruction.
struct Counted : ItemNode {
  explicit Counted(int v, std::vector<int>* log) : value(v), destroyed(log) {}
  ~Counted() override { destroyed->push_back(value); }
  int value;
  std::vector<int>* destroyed;
};

struct CountedTree : TreeNode {
  explicit CountedTree(int v, std::vector<int>* log) : value(v), destroyed(log) {}
  ~CountedTree() override { destroyed->push_back(value); }
  int value;
  std::vector<int>* destroyed;
};

// Reads the values from head to tail. The casts hold only if every element is of the matching test
// type, so a list with a nested TreeList in it must not be passed here.
template <class List>
std::vector<int> Values(const List& list) {
  std::vector<int> out;
  for (auto* n = list.head; n; n = n->next) {
    if constexpr (std::is_same_v<List, ItemList>) {
      out.push_back(static_cast<Counted*>(n)->value);
    } else {
      out.push_back(static_cast<CountedTree*>(n)->value);
    }
  }
  return out;
}

// Checks the list invariants: head/tail ends, back links, owners, count.
template <class List>
void ExpectConsistent(const List& list) {
  int n = 0;
  // Trails one element behind the loop, so at the end it is the last element, or null for an empty
  // list, and has to equal tail.
  decltype(list.head) prev = nullptr;
  for (auto* e = list.head; e; e = e->next) {
    EXPECT_EQ(e->prev, prev);
    EXPECT_EQ(e->owner, &list);
    prev = e;
    ++n;
  }
  EXPECT_EQ(list.tail, prev);
  EXPECT_EQ(list.count, n);
}

// Insert accepts a whole chain linked by next alone, fills in the other links and returns the last
// element inserted. Its first argument is the element to insert in front of, with null for the
// end: 1 2 3 becomes 4 5 1 2 3, then 4 5 1 2 6 3. A null chain changes nothing.
TEST(TreeList, InsertsAChainAtTheEndAndInFrontOfAnElement) {
  std::vector<int> log;
  TreeList list;
  auto* a = new CountedTree(1, &log);
  auto* b = new CountedTree(2, &log);
  auto* c = new CountedTree(3, &log);
  a->next = b;
  b->next = c;
  EXPECT_EQ(list.Insert(nullptr, a), c);
  EXPECT_EQ(list.head, a);
  EXPECT_EQ(list.tail, c);
  EXPECT_EQ(list.count, 3);
  ExpectConsistent(list);

  auto* d = new CountedTree(4, &log);
  auto* e = new CountedTree(5, &log);
  d->next = e;
  list.Insert(a, d);  // in front of the head
  EXPECT_EQ(list.head, d);
  auto* f = new CountedTree(6, &log);
  list.Insert(c, f);  // in the middle
  EXPECT_EQ(Values(list), (std::vector<int>{4, 5, 1, 2, 6, 3}));
  ExpectConsistent(list);
  EXPECT_EQ(list.Insert(nullptr, nullptr), nullptr);
  EXPECT_EQ(list.count, 6);
}

// A deleted element unlinks itself, while Remove hands the element to the caller, who then has to
// delete it. The log reads 2 from the delete, 4 from the removed tail, then 1 and 3 from the
// list's own end, front to back.
TEST(TreeList, DestroyingAnElementUnlinksItAndTheListDestroysTheRestOnce) {
  std::vector<int> log;
  {
    TreeList list;
    for (int i = 1; i <= 4; ++i) list.Insert(nullptr, new CountedTree(i, &log));
    delete list.head->next;  // element 2
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 4}));
    ExpectConsistent(list);
    TreeNode* removed = list.Remove(list.tail);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->owner, nullptr);
    EXPECT_EQ(removed->prev, nullptr);
    delete removed;  // no longer in the list
    ExpectConsistent(list);
  }
  EXPECT_EQ(log, (std::vector<int>{2, 4, 1, 3}));
}

// A TreeList is a TreeNode as well, so it can be an element of another list. Deleting it destroys
// its own 7 and leaves the 8 in the outer list.
TEST(TreeList, ANestedListLeavesItsOwnerWhenDestroyed) {
  std::vector<int> log;
  TreeList outer;
  auto* inner = new TreeList;
  inner->Insert(nullptr, new CountedTree(7, &log));
  outer.Insert(nullptr, inner);
  outer.Insert(nullptr, new CountedTree(8, &log));
  delete inner;
  EXPECT_EQ(log, (std::vector<int>{7}));
  EXPECT_EQ(outer.count, 1);
  ExpectConsistent(outer);
}

// If b accepted x, its count would drop for an element that a still links to.
TEST(TreeList, RemoveRefusesANodeOfAnotherList) {
  std::vector<int> log;
  TreeList a, b;
  auto* x = new CountedTree(1, &log);
  a.Insert(nullptr, x);
  b.Insert(nullptr, new CountedTree(2, &log));
  EXPECT_EQ(b.Remove(x), nullptr);
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(b.count, 1);
  EXPECT_EQ(x->owner, &a);
  TreeList empty;
  EXPECT_EQ(empty.Remove(x), nullptr);
}

// Negative indexes count from the tail: -1 is the last element, and -11 of 20 is 20 - 11 = 9.
// Valid indexes run from -20 to 19; outside that range, and for an empty list, the result is null.
TEST(ItemList, AtCountsFromEitherEnd) {
  std::vector<int> log;
  ItemList list;
  for (int i = 0; i < 20; ++i) list.Insert(nullptr, new Counted(i, &log));
  struct Case {
    int index;
    int expected;  // -1: null
  } cases[] = {{0, 0},   {9, 9},   {10, 10},  {11, 11}, {19, 19},   {20, -1},
               {-1, 19}, {-20, 0}, {-21, -1}, {-11, 9}, {1000, -1}, {-1000, -1}};
  for (const auto& c : cases) {
    ItemNode* n = list.At(c.index);
    if (c.expected < 0) {
      EXPECT_EQ(n, nullptr) << c.index;
    } else {
      ASSERT_NE(n, nullptr) << c.index;
      EXPECT_EQ(static_cast<Counted*>(n)->value, c.expected) << c.index;
    }
  }
  ItemList empty;
  EXPECT_EQ(empty.At(0), nullptr);
  EXPECT_EQ(empty.At(-1), nullptr);
}

TEST(ItemList, RemoveOfAForeignNodeChangesNothingAndDestructionIsOnce) {
  std::vector<int> log;
  {
    ItemList a, b;
    auto* x = new Counted(1, &log);
    a.Insert(nullptr, x);
    b.Insert(nullptr, new Counted(2, &log));
    EXPECT_EQ(b.Remove(x), nullptr);
    EXPECT_EQ(b.Remove(nullptr), nullptr);
    EXPECT_EQ(x->owner, &a);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(b.count, 1);
    ExpectConsistent(a);
    ExpectConsistent(b);
    EXPECT_EQ(a.Insert(nullptr, nullptr), nullptr);
    auto* y = new Counted(3, &log);
    a.Insert(x, y);
    EXPECT_EQ(a.head, y);
    ExpectConsistent(a);
  }
  // Sorted because b, declared later, is destroyed before a, and only the number of destructions
  // matters here.
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

}  // namespace
