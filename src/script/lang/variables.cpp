/*
 * Keeps script variables and name sets as linked lists searched from the front, so a lookup costs
 * time in proportion to the list's length. A page-start snapshot is a deep copy of the live
 * variables, and stepping back copies it over them again, so a snapshot has to be taken before a
 * restore or the live list ends up empty. Names match without regard to case throughout.
 */
#include "script/lang/variables.h"

#include "platform/text.h"

VarList ScriptVariables;
VarList PageStartVariables;
int32_t CurrentPage = 0;
int32_t SceneReplayActive = 0;
NameSet PlayedScriptNames;
NameSet SeenImageNames;

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && platform::CompareNoCaseCp932(a, b) == 0;
}

}  // namespace

// The copy belongs to no list yet; the caller has to insert it.
ScriptVar* ScriptVar::Clone(ScriptStateGroup*) const {
  auto* copy = new ScriptVar(type, name);
  copy->value = value;
  copy->text = text;
  return copy;
}

ScriptVar* VarList::Find(int32_t type, std::string_view name) const {
  for (ScriptVar* v = First(); v; v = v->Next()) {
    if (v->type == type && SameName(v->name, name)) return v;
  }
  return nullptr;
}

ScriptVar* VarList::SetNumber(std::string_view name, int32_t value) {
  ScriptVar* v = Find(kScriptVarNumber, name);
  if (!v) {
    v = new ScriptVar(kScriptVarNumber, name);
    Insert(nullptr, v);
  }
  v->value = value;
  return v;
}

// The loop ends only because deleting a node unlinks it and moves head on.
void VarList::Clear() {
  while (head) delete head;
}

void DeclareVariable(std::string_view word, int32_t value) {
  if (!word.empty() && word[0] >= '0' && word[0] <= '9') return;
  if (!ScriptVariables.Find(kScriptVarNumber, word)) ScriptVariables.SetNumber(word, value);
}

// Accumulates unsigned so that overflow wraps instead of being undefined: "12ab" gives 12,
// "4294967295" gives -1.
int32_t LeadingNumber(std::string_view text) {
  uint32_t n = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') break;
    n = n * 10u + static_cast<uint32_t>(ch - '0');
  }
  return static_cast<int32_t>(n);
}

// The digit test comes first, so a word like "3a" reads as 3 and is never looked up as a variable.
int32_t ValueOfWord(std::string_view word, int32_t default_value) {
  if (!word.empty() && word[0] >= '0' && word[0] <= '9') return LeadingNumber(word);
  if (const ScriptVar* v = ScriptVariables.Find(kScriptVarNumber, word)) return v->value;
  return default_value;
}

namespace {

// The two lists must differ, since the target is emptied before the source is read.
void CopyList(const VarList& from, VarList& to) {
  to.Clear();
  for (const ScriptVar* v = from.First(); v; v = v->Next()) to.Insert(nullptr, v->Clone());
}

}  // namespace

void SnapshotVariables() {
  CopyList(ScriptVariables, PageStartVariables);
}

void ClearVariableSnapshot() {
  PageStartVariables.Clear();
}

// Replaces every live variable object, so ScriptVar pointers obtained earlier are dangling
// afterwards.
void RestoreVariableSnapshot() {
  CopyList(PageStartVariables, ScriptVariables);
}

int NameSet::Contains(std::string_view name) const {
  for (ItemNode* n = head; n; n = n->next) {
    if (SameName(static_cast<NameEntry*>(n)->name, name)) return 1;
  }
  return 0;
}

int NameSet::Add(std::string_view name) {
  if (Contains(name)) return 1;
  Insert(nullptr, new NameEntry(name));
  return 0;
}

void NameSet::Clear() {
  while (head) delete head;
}

// Only the last dot after the last separator cuts the name: "C:\a.b\c.d.txt" gives "c.d", and
// ".txt" gives an empty name.
std::string BaseNameOf(std::string_view path) {
  size_t start = 0;
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < path.size();) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (platform::IsLeadByte(c)) {
      // Steps over the trail byte too, which in CP932 can equal a backslash.
      i += 2;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') {
      start = i + 1;
      // Forgets a dot that belonged to a folder name.
      dot = std::string_view::npos;
    } else if (c == '.') {
      dot = i;
    }
    ++i;
  }
  if (start > path.size()) start = path.size();
  const size_t end = dot != std::string_view::npos && dot >= start ? dot : path.size();
  return std::string(path.substr(start, end - start));
}

void RememberImageName(std::string_view path) {
  SeenImageNames.Add(BaseNameOf(path));
}
