/*
 * Pairs a vector of names as first spelled with a set of their upper-cased keys, which decides
 * what is new.
 */
#include "core/bounded_name_set.h"

#include "platform/text.h"

BoundedNameSet::BoundedNameSet(std::initializer_list<std::string> names) {
  for (const std::string& name : names) Add(name);
}

BoundedNameSet& BoundedNameSet::operator=(std::initializer_list<std::string> names) {
  // The bound in limit_ stays; names past it are dropped silently.
  clear();
  for (const std::string& name : names) Add(name);
  return *this;
}

BoundedNameSet::Added BoundedNameSet::Add(std::string_view name) {
  std::string key = platform::UpperAsciiCp932(name);
  // Tested before full(), so a repeated name reports kKnown even in a full list.
  if (index_.count(key)) return Added::kKnown;
  if (full()) return Added::kFull;
  index_.insert(std::move(key));
  names_.emplace_back(name);
  return Added::kAdded;
}

bool BoundedNameSet::Contains(std::string_view name) const {
  return index_.count(platform::UpperAsciiCp932(name)) != 0;
}

void BoundedNameSet::clear() {
  // Swapping releases the capacity that vector::clear() would keep.
  std::vector<std::string>().swap(names_);
  std::unordered_set<std::string>().swap(index_);
}
