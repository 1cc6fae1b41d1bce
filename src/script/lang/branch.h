// The branch table ("iv.txt"): default targets by key and blocks of conditions on script
// variables, read into a script by ScriptStateGroup::CompileBranchTable and looked up by
// ScriptStateGroup::FindBranch.
#pragma once

#include <cstdint>
#include <string>

#include "script/lang/lists.h"

// One of the first 20 lines: the default target of the key equal to the line's index.
class BranchDefault : public ItemNode {
 public:
  std::string label;  // upper case; empty for a blank line
  std::string rest;   // the rest of the line, "//" comments removed
};

// Condition operators.
enum : uint8_t {
  kBranchNever = 0,
  kBranchEqual = '=',
  kBranchLess = '<',
  kBranchGreater = '>',
  kBranchLessEqual = '[',
  kBranchGreaterEqual = ']',
  kBranchNotEqual = '!',
};

struct BranchCondition {
  std::string left;   // upper case; a number when it begins with a digit, else a variable
  std::string right;  // the same
  uint8_t op = kBranchNever;
};

class BranchBlock : public ItemNode {
 public:
  static constexpr int kMaxConditions = 8;
  int32_t number = 0;
  std::string label;  // upper case
  int32_t condition_count = 0;
  BranchCondition conditions[kMaxConditions];
};

// Whether the condition holds for the current script variables (unknown names read as 0).
bool BranchConditionHolds(const BranchCondition& condition);
