/*
 * Keeps a profile as its raw lines plus an index of section, key and value built from them. Each
 * load empties the document, reads the text and hands it to SetText, which splits it and calls
 * Reindex. Find reads the index alone, while Set changes the lines and rebuilds the index, so the
 * two agree afterwards. Saving joins the lines again, which is how comments and unknown keys
 * survive. The two free functions load the file afresh on each call.
 */
#include "platform/profile.h"

#include <memory>

#include "platform/paths.h"
#include "platform/safe_replace.h"
#include "platform/text.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Strips one pair only; a lone quote or a mismatched pair stays as it is.
std::string_view Unquote(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  return CompareNoCaseCp932(a, b) == 0;
}

// "[name]" → name (trimmed); false for any other line.
bool SectionOf(std::string_view line, std::string_view* name) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return false;
  size_t close = t.find(']');
  // An unclosed header counts as closed at the end of the line, so "[video" names the section
  // video.
  if (close == std::string_view::npos) close = t.size();
  *name = Trim(t.substr(1, close - 1));
  return true;
}

}  // namespace

void ProfileFile::SetText(std::string_view text) {
  lines_.clear();
  line_end_ = "\r\n";
  bool first = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
    bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    // The first line alone decides the line end of the whole document; text with no newline keeps
    // "\r\n".
    if (first && nl != std::string_view::npos) line_end_ = cr ? "\r\n" : "\n";
    first = false;
    lines_.emplace_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  Reindex();
}

std::string ProfileFile::Text() const {
  std::string out;
  for (const std::string& l : lines_) {
    out += l;
    out += line_end_;
  }
  return out;
}

// Entries stand in line order and hold copies, with `line` pointing back into lines_, so this must
// run after every change to lines_. Duplicate keys each get an entry.
void ProfileFile::Reindex() {
  entries_.clear();
  std::string section;
  bool in_section = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view line = lines_[i];
    std::string_view name;
    if (SectionOf(line, &name)) {
      section = std::string(name);
      in_section = true;
      continue;
    }
    if (!in_section) continue;
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') continue;
    // The first '=' splits, so "a=b=c" gives the key a and the value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) continue;
    entries_.push_back({section, std::string(Trim(t.substr(0, eq))),
                        std::string(Unquote(Trim(t.substr(eq + 1)))), i});
  }
}

namespace {

// Reads at most `limit` bytes of the file's text (the whole file for 0). A file longer than
// that is cut after its last whole line within the limit; `*cut` tells so.
bool LoadText(std::unique_ptr<File> f, ProfileFile* file, size_t limit, bool* cut) {
  if (cut) *cut = false;
  if (!f) return false;
  const uint64_t size = f->Size();
  std::string text;
  // A file reported as exactly `limit` bytes long takes the other branch, which checks for more.
  if (limit == 0 || size < limit) {
    text.assign(static_cast<size_t>(size), '\0');
    text.resize(f->Read(text.data(), text.size()));
  } else {
    // One byte past the limit tells whether there is more (the size a file reports may not be
    // what it holds).
    text.assign(limit + 1, '\0');
    text.resize(f->Read(text.data(), text.size()));
    if (text.size() > limit) {
      // With limit 10, "ab=1\ncd=23\n" has 11 bytes: the search back from index 9 finds the
      // newline at 4, and "ab=1\n" is kept. With no newline in range, nothing is kept.
      const size_t nl = text.rfind('\n', limit - 1);
      text.resize(nl == std::string::npos ? 0 : nl + 1);
      if (cut) *cut = true;
    }
  }
  file->SetText(text);
  return true;
}

}  // namespace

bool ProfileFile::Load(const char* path) {
  // Clearing first means that a failed open leaves an empty document, not the lines of the
  // previous file.
  SetText("");
  return LoadText(File::Open(path ? path : "", File::Mode::kRead), this, 0, nullptr);
}

bool ProfileFile::LoadHost(const std::string& utf8_path) {
  SetText("");
  return LoadText(File::OpenHost(utf8_path, File::Mode::kRead), this, 0, nullptr);
}

bool ProfileFile::LoadBounded(const char* path, size_t limit, bool* cut) {
  SetText("");
  return LoadText(File::Open(path ? path : "", File::Mode::kRead), this, limit, cut);
}

bool ProfileFile::LoadHostBounded(const std::string& utf8_path, size_t limit, bool* cut) {
  SetText("");
  return LoadText(File::OpenHost(utf8_path, File::Mode::kRead), this, limit, cut);
}

bool ProfileFile::Save(const char* path) const {
  std::string text = Text();
  return SafeReplaceFile(path ? path : "", text.data(), text.size());
}

bool ProfileFile::SaveHost(const std::string& utf8_path) const {
  std::string text = Text();
  return SafeReplaceHostFile(utf8_path, text.data(), text.size());
}

// Among duplicates the first in line order wins. The pointer leads into the index, so the next
// Set, SetText or load invalidates it.
const std::string* ProfileFile::Find(std::string_view section, std::string_view key) const {
  for (const Entry& e : entries_)
    if (SameName(e.section, section) && SameName(e.key, key)) return &e.value;
  return nullptr;
}

void ProfileFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string line = std::string(key) + "=" + std::string(value);
  for (const Entry& e : entries_) {
    if (SameName(e.section, section) && SameName(e.key, key)) {
      lines_[e.line] = line;
      // Reindex destroys the entries being walked, `e` included, so the return must follow at
      // once.
      Reindex();
      return;
    }
  }
  // The end of the section: after its last non-blank line.
  bool found = false;
  size_t insert_at = lines_.size();
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    if (SectionOf(lines_[i], &name)) {
      if (found) break;
      if (SameName(name, section)) {
        found = true;
        insert_at = i + 1;
      }
      continue;
    }
    // With the lines "[a]", "x=1", "", "[b]", a new key of a goes to index 2, ahead of the blank
    // line between the sections.
    if (found && !Trim(lines_[i]).empty()) insert_at = i + 1;
  }
  if (!found) {
    lines_.push_back("[" + std::string(section) + "]");
    insert_at = lines_.size();
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at), line);
  Reindex();
}

size_t GetPrivateProfileString(const char* section, const char* key, const char* default_value,
                               char* out, size_t cap, const char* path) {
  ProfileFile file;
  file.Load(path);
  const std::string* v = file.Find(section ? section : "", key ? key : "");
  // The view points into `file` or the default, so it has to be copied out before `file` goes
  // away.
  std::string_view value = (v && !v->empty())
                               ? std::string_view(*v)
                               : std::string_view(default_value ? default_value : "");
  return CopyCp932(out, cap, value);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* path) {
  ProfileFile file;
  file.Load(path);
  file.Set(section ? section : "", key ? key : "", value ? value : "");
  return file.Save(path);
}

}  // namespace platform
