// A bounded list of names in the order they came, each once: two names that differ only in
// ASCII case are one name. The look-up goes through a hash index, and the list takes at most
// kLimit names (or a smaller bound of its own), so that what play adds is always what a reader of
// the same list takes back.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class BoundedNameSet {
 public:
  // As many as there are page-read flags: a scene label is reached at most once a page, and
  // no story shows more CG prefixes.
  static constexpr size_t kLimit = 16384;

  using value_type = std::string;
  using const_iterator = std::vector<std::string>::const_iterator;
  using iterator = const_iterator;

  BoundedNameSet() = default;
  // A list of a smaller bound (a check that reaches the bound with few names).
  explicit BoundedNameSet(size_t limit) : limit_(limit < kLimit ? limit : kLimit) {}
  BoundedNameSet(std::initializer_list<std::string> names);
  BoundedNameSet& operator=(std::initializer_list<std::string> names);

  enum class Added { kAdded, kKnown, kFull };
  // Appends the name unless it is there already (in any case) or the list is full.
  Added Add(std::string_view name);
  bool Contains(std::string_view name) const;

  size_t size() const { return names_.size(); }
  bool empty() const { return names_.empty(); }
  bool full() const { return names_.size() >= limit_; }
  // Forgets every name and frees their memory.
  void clear();
  const_iterator begin() const { return names_.begin(); }
  const_iterator end() const { return names_.end(); }
  const std::string& front() const { return names_.front(); }
  const std::string& back() const { return names_.back(); }
  const std::vector<std::string>& names() const { return names_; }

  friend bool operator==(const BoundedNameSet& a, const BoundedNameSet& b) {
    return a.names_ == b.names_;
  }
  friend bool operator==(const BoundedNameSet& a, const std::vector<std::string>& b) {
    return a.names_ == b;
  }

 private:
  std::vector<std::string> names_;
  std::unordered_set<std::string> index_;  // the names upper-cased
  size_t limit_ = kLimit;
};
