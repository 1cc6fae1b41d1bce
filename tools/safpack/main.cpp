// safpack: writes pack files of every version from a folder, and lists, prints and extracts
// pack files through the engine's own readers.
//
//   safpack create [-v 3|4|5|6] [-s] [-z] OUT.saf DIR
//   safpack list FILE.saf
//   safpack cat FILE.saf PATH
//   safpack extract FILE.saf DIR
//
// Paths given on the command line and written to the disk are UTF-8; inside the pack they
// are CP932. Bad input gets one line on stderr and exit status 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resource/archive.h"
#include "resource/pack_writer.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "safpack: %s\n", message.c_str());
  return 1;
}

int Usage() {
  return Fail(
      "usage: safpack create [-v 3|4|5|6] [-s] [-z] OUT.saf DIR | list FILE.saf | cat FILE.saf "
      "PATH | extract FILE.saf DIR");
}

std::string ErrorText(const ExceptionHandle& e) {
  return platform::Cp932ToUtf8(e.message);
}

// Opens a pack file; null with a message when it is missing or not a pack file.
Archive* OpenPackOrFail(const std::string& path, std::string* error) {
  std::string cp932 = platform::Utf8ToCp932(path);
  Archive* reader = OpenArchive(cp932.c_str());
  if (!reader) *error = "not a pack file: " + path;
  return reader;
}

int Create(int argc, char** argv) {
  pack::WriteOptions options;
  int i = 2;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    std::string opt = argv[i];
    if (opt == "-s") {
      options.scrambled = true;
    } else if (opt == "-z") {
      options.zlib = true;
    } else if (opt == "-v" && i + 1 < argc) {
      std::string v = argv[++i];
      if (v != "3" && v != "4" && v != "5" && v != "6") return Fail("version must be 3, 4, 5 or 6");
      options.format = v[0] - '0';
    } else {
      return Usage();
    }
  }
  if (argc - i != 2) return Usage();
  std::vector<pack::SourceFile> files;
  std::string error;
  if (!pack::CollectFolder(argv[i + 1], &files, &error)) return Fail(error);
  if (!pack::WritePack(platform::Utf8ToCp932(argv[i]), files, options, &error)) return Fail(error);
  return 0;
}

int List(int argc, char** argv) {
  if (argc != 3) return Usage();
  std::string error;
  Archive* reader = OpenPackOrFail(argv[2], &error);
  if (!reader) return Fail(error);
  std::vector<pack::ListedFile> files;
  bool ok = pack::ListPackFiles(reader, &files, &error);
  CloseArchive(reader);
  if (!ok) return Fail(error);
  for (const pack::ListedFile& f : files) {
    std::printf("%s %u %u\n", platform::Cp932ToUtf8(f.path).c_str(), f.stored, f.size);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Cat(int argc, char** argv) {
  if (argc != 4) return Usage();
  std::string error;
  Archive* reader = OpenPackOrFail(argv[2], &error);
  if (!reader) return Fail(error);
  std::string name = platform::Utf8ToCp932(argv[3]);
  std::vector<uint8_t> data;
  try {
    data = LoadArchiveBytes(reader, name.c_str());
  } catch (const ExceptionHandle& e) {
    CloseArchive(reader);
    return Fail(ErrorText(e));
  }
  CloseArchive(reader);
  if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() || std::fflush(stdout) != 0)
    return Fail("cannot write the output");
  return 0;
}

int Extract(int argc, char** argv) {
  if (argc != 4) return Usage();
  std::string error;
  Archive* reader = OpenPackOrFail(argv[2], &error);
  if (!reader) return Fail(error);
  std::vector<pack::ListedFile> files;
  if (!pack::ListPackFiles(reader, &files, &error)) {
    CloseArchive(reader);
    return Fail(error);
  }
  std::string root = argv[3];
  if (!platform::CreateFoldersHost(root)) {
    CloseArchive(reader);
    return Fail("cannot create " + root);
  }
  int status = 0;
  for (const pack::ListedFile& f : files) {
    std::string shown = platform::Cp932ToUtf8(f.path);
    if (!platform::IsSafeDataName(f.path)) {
      status = Fail("refused name: " + shown);
      continue;
    }
    // Create the folders on the way, then let the reader write the file.
    std::vector<std::string> parts = platform::SplitPathCp932(f.path);
    std::string out = platform::Utf8ToCp932(root);
    for (size_t p = 0; p + 1 < parts.size(); ++p) {
      out += "/" + parts[p];
      if (!platform::CreateFolderCp932(out)) {
        status = Fail("cannot create " + platform::Cp932ToUtf8(out));
        break;
      }
    }
    out += "/" + parts.back();
    int32_t result = reader->Extract(f.path.c_str(), out.c_str());
    if (result != 0) {
      static const char* const kWhy[] = {"", "not found", "cannot create the output",
                                         "damaged data"};
      status = Fail(shown + ": " + kWhy[result < 4 ? result : 3]);
    }
  }
  CloseArchive(reader);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  try {
    if (command == "create") return Create(argc, argv);
    if (command == "list") return List(argc, argv);
    if (command == "cat") return Cat(argc, argv);
    if (command == "extract") return Extract(argc, argv);
  } catch (const ExceptionHandle& e) {
    return Fail(ErrorText(e));
  }
  return Usage();
}
