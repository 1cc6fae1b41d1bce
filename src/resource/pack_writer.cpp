#include "resource/pack_writer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <set>

#include "platform/paths.h"
#include "platform/text.h"
#include "resource/archive.h"
#include "resource/pack_format.h"

namespace pack {

namespace {

// One file or folder of the tree. Children are indices into the node vector rather than pointers,
// because the vector moves its elements as it grows.
struct Node {
  std::string name;  // CP932
  bool directory = false;
  int source = -1;  // index into the files
  std::vector<int> children;
  uint32_t index = 0;  // entry index in the table
  uint32_t first_child = 0;
};

// Matches any letter case. WritePack stores such files without compression even when zlib is on.
bool EndsWithOgg(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = platform::UpperAsciiCp932(path.substr(path.size() - 4));
  return tail == ".OGG";
}

// An empty host path means that the bytes are already in memory in the source itself.
bool ReadSource(const SourceFile& file, std::vector<uint8_t>* out, std::string* error) {
  if (file.host_path.empty()) {
    *out = file.data;
    return true;
  }
  std::unique_ptr<platform::File> f =
      platform::File::OpenHost(file.host_path, platform::File::Mode::kRead);
  if (!f) {
    *error = "cannot read " + file.host_path;
    return false;
  }
  out->resize(static_cast<size_t>(f->Size()));
  if (!f->ReadExact(out->data(), out->size())) {
    *error = "cannot read " + file.host_path;
    return false;
  }
  return true;
}

std::string Shown(const std::string& cp932) {
  return platform::Cp932ToUtf8(cp932);
}

// The entries of a pack being written: the tree of names, the table order and the name pool.
struct PackLayout {
  std::vector<Node> nodes;             // nodes[0] is the root
  std::vector<int> order;              // the node of each table entry
  std::vector<uint8_t> pool;           // version 6: the names, each ended by a 0
  std::vector<uint32_t> name_offsets;  // per table entry: its name's offset in the pool
};

// Where one entry's data went: the record's first, stored and unpacked fields.
struct EntryPlace {
  uint32_t first = 0;
  uint32_t stored = 0;
  uint32_t unpacked = 0;
};

// One component of a file's path against the version's naming rules.
bool CheckName(const std::string& part, const std::string& path, int format, size_t name_width,
               std::string* error) {
  if (part.empty() || part == "." || part == ".." || !platform::IsSafeDataName(part)) {
    *error = "bad path: " + Shown(path);
    return false;
  }
  if (part.size() > name_width || part.back() == ' ' ||
      (format != 6 && static_cast<unsigned char>(part[0]) >= 0x80)) {
    *error = "name does not fit version " + std::to_string(format) + ": " + Shown(part);
    return false;
  }
  return true;
}

// Adds the path of file `f` below the root, making the folders on the way.
bool AddPath(const std::vector<SourceFile>& files, size_t f, int format, size_t name_width,
             std::vector<Node>* nodes, std::string* error) {
  std::vector<std::string> parts = platform::SplitPathCp932(files[f].path);
  if (format == 3 && parts.size() != 1) {
    *error = "version 3 holds no folders: " + Shown(files[f].path);
    return false;
  }
  int dir = 0;
  for (size_t p = 0; p < parts.size(); ++p) {
    const std::string& part = parts[p];
    bool last = p + 1 == parts.size();
    if (!CheckName(part, files[f].path, format, name_width, error)) return false;
    // A directory and a file may share a name (the readers tell them apart); two files or
    // two directories may not.
    int found = -1;
    for (int c : (*nodes)[dir].children) {
      const Node& child = (*nodes)[c];
      if (child.directory == !last && platform::CompareNoCaseCp932(child.name, part) == 0)
        found = c;
    }
    if (found >= 0 && last) {
      *error = "two entries of one name: " + Shown(files[f].path);
      return false;
    }
    if (found < 0) {
      Node n;
      n.name = part;
      n.directory = !last;
      n.source = last ? static_cast<int>(f) : -1;
      nodes->push_back(n);
      found = static_cast<int>(nodes->size() - 1);
      (*nodes)[dir].children.push_back(found);
    }
    dir = found;
  }
  return true;
}

// The tree of every file's path (version 3: one level), each folder's children in order of
// their upper-case names.
bool BuildTree(const std::vector<SourceFile>& files, int format, std::vector<Node>* nodes,
               std::string* error) {
  const size_t name_width = format == 6 ? 255 : NameFieldSize(format);
  nodes->assign(1, Node{});
  (*nodes)[0].directory = true;
  for (size_t f = 0; f < files.size(); ++f) {
    if (!AddPath(files, f, format, name_width, nodes, error)) return false;
  }
  for (Node& n : *nodes) {
    std::stable_sort(n.children.begin(), n.children.end(), [&](int a, int b) {
      return platform::UpperAsciiCp932((*nodes)[a].name) <
             platform::UpperAsciiCp932((*nodes)[b].name);
    });
  }
  return true;
}

// Table order: version 3 the files; the tree versions breadth first from the root, so that
// the children of every directory are consecutive. Gives every node its entry index.
bool OrderTable(int format, PackLayout* layout, std::string* error) {
  std::vector<Node>& nodes = layout->nodes;
  std::vector<int>& order = layout->order;
  if (format == 3) {
    order = nodes[0].children;
  } else {
    std::deque<int> queue{0};
    order.push_back(0);
    while (!queue.empty()) {
      int d = queue.front();
      queue.pop_front();
      nodes[d].first_child = static_cast<uint32_t>(order.size());
      for (int c : nodes[d].children) {
        order.push_back(c);
        if (nodes[c].directory) queue.push_back(c);
      }
    }
  }
  if (order.size() > 65535) {
    *error = "more than 65535 entries";
    return false;
  }
  for (size_t i = 0; i < order.size(); ++i) nodes[order[i]].index = static_cast<uint32_t>(i);
  return true;
}

// Name pool (version 6): the names in table order, the root's empty name first.
void BuildNamePool(int format, PackLayout* layout) {
  layout->name_offsets.assign(layout->order.size(), 0);
  if (format != 6) return;
  for (size_t i = 0; i < layout->order.size(); ++i) {
    layout->name_offsets[i] = static_cast<uint32_t>(layout->pool.size());
    const std::string& name = layout->nodes[layout->order[i]].name;
    layout->pool.insert(layout->pool.end(), name.begin(), name.end());
    layout->pool.push_back(0);
  }
}

// Reads a file's bytes and stores them (as one zlib stream when asked, unless Ogg Vorbis) from
// `*sector` on, which then moves past the sectors they take.
bool WriteEntryData(platform::File* out, const std::string& out_path, const SourceFile& file,
                    const std::string& name, const WriteOptions& options, uint64_t* sector,
                    EntryPlace* place, std::string* error) {
  std::vector<uint8_t> data;
  if (!ReadSource(file, &data, error)) return false;
  if (data.size() > UINT32_MAX) {
    *error = "file too large: " + Shown(file.path);
    return false;
  }
  std::vector<uint8_t> body;
  if (options.zlib && !data.empty() && !EndsWithOgg(name)) {
    uLongf packed_size = compressBound(static_cast<uLong>(data.size()));
    body.resize(packed_size);
    if (compress2(body.data(), &packed_size, data.data(), static_cast<uLong>(data.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
      *error = "zlib failed on " + Shown(file.path);
      return false;
    }
    body.resize(packed_size);
    place->unpacked = static_cast<uint32_t>(data.size());
  } else {
    body = std::move(data);
  }
  if (*sector >= kMaxSector || *sector * kSectorSize + body.size() > UINT32_MAX) {
    *error = "pack would exceed 4 GiB";
    return false;
  }
  place->first = static_cast<uint32_t>(*sector);
  place->stored = static_cast<uint32_t>(body.size());
  if (!out->Seek(*sector * kSectorSize) || out->Write(body.data(), body.size()) != body.size()) {
    *error = "cannot write " + Shown(out_path);
    return false;
  }
  *sector += (body.size() + kSectorSize - 1) / kSectorSize;
  return true;
}

// The table record of entry `i`: its name (or name offset and directory bit) and its fields.
void EncodeRecord(int format, const Node& n, size_t i, uint32_t name_offset,
                  const EntryPlace& place, uint8_t* rec) {
  if (format == 6) {
    PutLe32(rec, name_offset | (n.directory ? kDirectoryBit : 0));
  } else {
    size_t width = NameFieldSize(format);
    std::fill(rec, rec + width, ' ');
    std::copy(n.name.begin(), n.name.end(), rec);
    if (n.directory && i != 0 && format != 3) rec[0] |= 0x80;
  }
  size_t fields = NameFieldSize(format);
  PutLe32(rec + fields, place.first);
  PutLe32(rec + fields + 4, place.stored);
  PutLe32(rec + fields + 8, place.unpacked);
}

// The header, the table and the name pool at the start of the file (scrambled when asked),
// then everything flushed to the disk.
bool WriteTable(platform::File* out, const std::string& out_path, int format,
                const WriteOptions& options, PackLayout* layout, std::vector<uint8_t>* table,
                std::string* error) {
  std::vector<uint8_t>& pool = layout->pool;
  uint16_t version = static_cast<uint16_t>((format << 8) | (options.scrambled ? 1 : 0));
  uint8_t header[8];
  PutLe16(header, version);
  PutLe16(header + 2, static_cast<uint16_t>(layout->order.size()));
  PutLe32(header + 4, static_cast<uint32_t>(pool.size()));
  if (options.scrambled) {
    ScrambleTable(table->data(), table->size(), RecordSize(format));
    ScramblePool(pool.data(), pool.size());
  }
  if (!out->Seek(0) || out->Write(header, HeaderSize(format)) != HeaderSize(format) ||
      out->Write(table->data(), table->size()) != table->size() ||
      out->Write(pool.data(), pool.size()) != pool.size() || !out->Sync()) {
    *error = "cannot write " + Shown(out_path);
    return false;
  }
  return true;
}

// Closes and deletes a pack that could not be written whole.
bool Discard(std::unique_ptr<platform::File> out) {
  std::string host = out->host_path();
  out.reset();
  std::remove(host.c_str());
  return false;
}

}  // namespace

bool WritePack(const std::string& out_path, const std::vector<SourceFile>& files,
               const WriteOptions& options, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  const int format = options.format;
  if (!IsKnownFormat(format)) {
    *error = "version must be 3, 4, 5 or 6";
    return false;
  }
  PackLayout layout;
  if (!BuildTree(files, format, &layout.nodes, error)) return false;
  if (!OrderTable(format, &layout, error)) return false;
  BuildNamePool(format, &layout);

  const size_t record_size = RecordSize(format);
  const size_t count = layout.order.size();
  const uint64_t table_end = HeaderSize(format) + count * record_size + layout.pool.size();
  uint64_t sector = (table_end + kSectorSize - 1) / kSectorSize;
  std::vector<uint8_t> table(count * record_size, 0);

  std::unique_ptr<platform::File> out =
      platform::File::Open(out_path, platform::File::Mode::kCreate);
  if (!out) {
    *error = "cannot create " + Shown(out_path);
    return false;
  }
  // The data of every file after the table, each record filled in on the way.
  for (size_t i = 0; i < count; ++i) {
    const Node& n = layout.nodes[layout.order[i]];
    EntryPlace place;
    if (n.directory) {
      place.first = n.first_child;
      place.unpacked = static_cast<uint32_t>(n.children.size());
    } else if (!WriteEntryData(out.get(), out_path, files[n.source], n.name, options, &sector,
                               &place, error)) {
      return Discard(std::move(out));
    }
    EncodeRecord(format, n, i, layout.name_offsets[i], place, &table[i * record_size]);
  }
  // Pad the last sector so that every entry's data ends inside a whole sector.
  uint64_t end = sector * kSectorSize;
  if (end < table_end) end = table_end;
  if (!out->Truncate(end)) {
    *error = "cannot write " + Shown(out_path);
    return Discard(std::move(out));
  }
  if (!WriteTable(out.get(), out_path, format, options, &layout, &table, error))
    return Discard(std::move(out));
  return true;
}

// Walks the folder depth first and replaces the caller's list only when the whole walk succeeds.
bool CollectFolder(const std::string& host_dir, std::vector<SourceFile>* files,
                   std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  struct stat st;
  if (::stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "not a folder: " + host_dir;
    return false;
  }
  std::vector<SourceFile> found;
  std::function<bool(const std::string&, const std::string&, int)> walk =
      [&](const std::string& dir, const std::string& prefix, int depth) {
        // stat follows links, so a link back to a parent folder would recurse without end; this
        // limit turns it into an error.
        if (depth > 64) {
          *error = "folders nested too deeply: " + dir;
          return false;
        }
        DIR* d = ::opendir(dir.c_str());
        if (!d) {
          *error = "cannot read " + dir;
          return false;
        }
        std::vector<std::string> names;
        while (struct dirent* e = ::readdir(d)) {
          std::string n = e->d_name;
          if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
        // readdir gives no fixed order; sorting makes the list the same on every run.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
          std::string full = dir + "/" + n;
          std::string rel = prefix.empty() ? n : prefix + "/" + n;
          struct stat s;
          // An entry that cannot be examined, such as a link to nothing, is skipped without an
          // error.
          if (::stat(full.c_str(), &s) != 0) continue;
          if (S_ISDIR(s.st_mode)) {
            if (!walk(full, rel, depth + 1)) return false;
          } else if (S_ISREG(s.st_mode)) {
            SourceFile f;
            // The path inside the pack is CP932, while the host path keeps the encoding of the
            // file system.
            f.path = platform::Utf8ToCp932(rel);
            f.host_path = full;
            found.push_back(std::move(f));
          }
        }
        return true;
      };
  if (!walk(host_dir, "", 0)) return false;
  *files = std::move(found);
  return true;
}

// Flat packs are listed in table order, tree packs by walking down from entry 0, the root. Entries
// that cannot be described are left out and the result is still true.
bool ListPackFiles(Archive* reader, std::vector<ListedFile>* files, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  uint32_t count = 0;
  if (!reader || !reader->GetTable(&count)) {
    *error = "not a pack file";
    return false;
  }
  files->clear();
  auto add = [&](const ArchiveEntryInfo& info, const std::string& path) {
    ListedFile f;
    f.path = path;
    f.stored = info.size;
    // An unpacked size of 0 means stored as is, so the stored size is also the real one.
    f.size = info.unpacked ? info.unpacked : info.size;
    f.packed = info.unpacked != 0;
    files->push_back(std::move(f));
  };
  ArchiveEntryInfo info;
  if (!reader->IsTree()) {
    for (uint32_t i = 0; i < count; ++i) {
      if (reader->DescribeEntry(i, &info)) add(info, info.name);
    }
    return true;
  }
  // Without entries there is no root, and the walk would index an empty vector.
  if (count == 0) return true;
  std::vector<bool> seen(count, false);
  std::function<void(uint32_t, const std::string&, int)> walk =
      [&](uint32_t dir, const std::string& prefix, int depth) {
        ArchiveEntryInfo d;
        // A damaged table may name a folder as its own descendant; visiting each folder once keeps
        // the walk finite.
        if (depth > 64 || seen[dir] || !reader->DescribeEntry(dir, &d)) return;
        seen[dir] = true;
        uint64_t first = d.first;
        uint64_t n = d.unpacked;
        // Summed in 64 bits: in 32 bits a first index of 0xFFFFFFFF with 2 children would wrap to
        // 1 and pass. The check also keeps every index given to the nested walk below count.
        if (first + n > count) return;
        for (uint64_t i = first; i < first + n; ++i) {
          ArchiveEntryInfo c;
          if (!reader->DescribeEntry(static_cast<uint32_t>(i), &c)) continue;
          std::string path = prefix.empty() ? c.name : prefix + "/" + c.name;
          if (c.is_directory) {
            walk(static_cast<uint32_t>(i), path, depth + 1);
          } else {
            add(c, path);
          }
        }
      };
  walk(0, "", 0);
  return true;
}

}  // namespace pack
