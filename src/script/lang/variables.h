// Script variables: named signed 32-bit integers in one process-wide list, the copy of them
// taken when the current page began, and the small case-insensitive name sets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/lang/lists.h"

class ScriptStateGroup;

enum ScriptVarType : int32_t {
  kScriptVarNumber = 0,
  kScriptVarText = 1,  // the record allows it; nothing creates one
};

class ScriptVar : public TreeNode {
 public:
  ScriptVar(int32_t var_type, std::string_view var_name) : type(var_type), name(var_name) {}

  // A new variable with the same type, name and value. The allocation script is accepted for
  // the record's sake; the copy is always an ordinary heap object.
  ScriptVar* Clone(ScriptStateGroup* allocation_script = nullptr) const;

  ScriptVar* Next() const { return static_cast<ScriptVar*>(next); }

  int32_t type;
  std::string name;  // compares without regard to case
  int32_t value = 0;
  std::string text;  // the value of a text variable
};

class VarList : public TreeList {
 public:
  // The first variable of that type whose name matches without regard to case, or null.
  ScriptVar* Find(int32_t type, std::string_view name) const;
  // Replaces the value of the numeric variable of that name, or appends a new one.
  ScriptVar* SetNumber(std::string_view name, int32_t value);
  // Frees every variable and empties the list.
  void Clear();

  ScriptVar* First() const { return static_cast<ScriptVar*>(head); }
};

// The live variables and the copy taken at the start of the current page.
extern VarList ScriptVariables;
extern VarList PageStartVariables;

// The number of the page being read: the page whose start PageStartVariables describes.
extern int32_t CurrentPage;

// Non-zero while the scene replay runs the script: PST and PJP then do nothing.
extern int32_t SceneReplayActive;

// When the word does not begin with a digit and no numeric variable of that name exists,
// creates it with `value`.
void DeclareVariable(std::string_view word, int32_t value);
// A word that begins with a digit is read as a decimal number (its leading digits; the value
// wraps at 32 bits); otherwise the value of the numeric variable of that name; otherwise
// `default_value`.
int32_t ValueOfWord(std::string_view word, int32_t default_value);
// The decimal number of the leading digits of `text` (0 when there are none), wrapping at 32
// bits.
int32_t LeadingNumber(std::string_view text);

// PageStartVariables becomes a copy of ScriptVariables (same order).
void SnapshotVariables();
// Empties PageStartVariables.
void ClearVariableSnapshot();
// ScriptVariables becomes a copy of PageStartVariables (the step back to the page start).
void RestoreVariableSnapshot();

class NameEntry : public ItemNode {
 public:
  explicit NameEntry(std::string_view entry_name) : name(entry_name) {}
  std::string name;
};

// Names that are unique without regard to case.
class NameSet : public ItemList {
 public:
  // 1 when the name is in the set (any case), else 0.
  int Contains(std::string_view name) const;
  // 1 when the name was already there (nothing is added), else 0 after appending a copy.
  int Add(std::string_view name);
  // Frees every name.
  void Clear();
};

// The base names of every script run and of every picture loaded with the remember flag.
extern NameSet PlayedScriptNames;
extern NameSet SeenImageNames;

// The file name of a path without drive, folders and extension. '\\', '/' and ':' separate
// folders; a separator byte that is the trail byte of a double-byte character is not one.
std::string BaseNameOf(std::string_view path);
// Adds the base name of the path to SeenImageNames.
void RememberImageName(std::string_view path);
