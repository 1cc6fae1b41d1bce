// Writing pack files (for the pack tool, the tests and content makers) and listing the files
// of an open pack through the engine's readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Archive;

namespace pack {

// One file to store: its path inside the pack (CP932, '/' or '\' separated) and either its
// bytes or the UTF-8 path on disk to read them from.
struct SourceFile {
  std::string path;
  std::vector<uint8_t> data;
  std::string host_path;  // when not empty, the bytes are read from this file
};

struct WriteOptions {
  int format = 6;          // 3, 4, 5 or 6
  bool scrambled = false;  // version word low byte 1
  bool zlib = false;       // store every entry that is not Ogg Vorbis (".ogg") as one zlib stream
};

// Writes a pack file to the CP932 path `out_path`. Version 3 holds top-level files only; names
// must fit the version's records (12 bytes for 3 and 4, 20 for 5, any length up to 255 for 6),
// must not end in a blank, and in versions 4 and 5 must not start with a byte of 0x80 or more
// (that bit flags a directory). Returns false with a one-line message in `error` (the output
// is then removed).
bool WritePack(const std::string& out_path, const std::vector<SourceFile>& files,
               const WriteOptions& options, std::string* error);

// Every regular file below a folder (UTF-8 host path), in byte order of its path, with its
// pack path in CP932 ('/' separated) and its host path. False with a message on an error.
bool CollectFolder(const std::string& host_dir, std::vector<SourceFile>* files, std::string* error);

// A file of an open pack: its path ('/' separated, CP932), stored size and file size (the
// unpacked size, or the stored size of a stored entry).
struct ListedFile {
  std::string path;
  uint32_t stored = 0;
  uint32_t size = 0;
  bool packed = false;
};

// Walks the table of an open pack reader (a flat list, or the tree from the root) and lists
// its files in table order of their directories. Directory ranges that leave the table and
// directories met twice are skipped. False (with a message) for a folder reader.
bool ListPackFiles(Archive* reader, std::vector<ListedFile>* files, std::string* error);

}  // namespace pack
