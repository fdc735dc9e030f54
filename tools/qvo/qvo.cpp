// qvo: packs, lists and extracts data archives.
//
//   qvo pack ARCHIVE FILE...        entry name = each file's base name
//   qvo list ARCHIVE                name, compressed and uncompressed size
//   qvo extract ARCHIVE NAME [OUT]  writes the entry to OUT (default: NAME in
//                                   the current folder)
//   qvo decode IMAGE OUT            see qvo_decode.cpp
//   qvo -h | --help | --version     the usage or the version, on stdout
//
// Standard output holds only the tool's own result. The archive reader's
// console lines ("Inicjalizacja pliku ...", "Plik ... nie zostal
// odnaleziony ...") go to stderr, and so do errors, with a non-zero exit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "files/staged_file.h"
#include "platform/console.h"
#include "qvo_commands.h"
#include "version.h"

namespace {

const char kUsage[] =
    "usage: qvo pack ARCHIVE FILE...\n"
    "       qvo list ARCHIVE\n"
    "       qvo extract ARCHIVE NAME [OUT]\n"
    "       qvo decode IMAGE OUT\n"
    "       qvo -h | --help | --version\n"
    "The archive reader's own lines go to stderr.\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int pack(int argc, char** argv) {
  if (argc < 4) return usage();
  ArchiveWriter writer;
  for (int i = 3; i < argc; ++i) {
    std::vector<std::uint8_t> content;
    if (!readWholeFile(argv[i], &content)) {
      std::fprintf(stderr, "qvo: cannot read %s\n", argv[i]);
      return 1;
    }
    std::string error;
    if (!writer.add(baseName(argv[i]), content, &error)) {
      std::fprintf(stderr, "qvo: %s: %s\n", argv[i], error.c_str());
      return 1;
    }
  }
  std::string error;
  if (!writer.write(argv[2], &error)) {
    std::fprintf(stderr, "qvo: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

bool openQuietly(Archive& archive, const char* path) {
  if (archive.open(path)) return true;
  std::fprintf(stderr, "qvo: %s is not a readable archive\n", path);
  return false;
}

int list(int argc, char** argv) {
  if (argc != 3) return usage();
  Archive archive;
  if (!openQuietly(archive, argv[2])) return 1;
  for (const Archive::EntryInfo& e : archive.listEntries())
    std::printf("%-40s %10u %10u\n", e.name.c_str(), e.compressedSize, e.uncompressedSize);
  return 0;
}

// An entry name used as a file name must stay inside the current folder.
bool safeFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

int extract(int argc, char** argv) {
  if (argc != 4 && argc != 5) return usage();
  std::string name = argv[3];
  std::string out = argc == 5 ? argv[4] : name;
  if (argc == 4 && !safeFileName(name)) {
    std::fprintf(stderr, "qvo: entry name '%s' is not a plain file name; give OUT\n",
                 name.c_str());
    return 1;
  }
  Archive archive;
  if (!openQuietly(archive, argv[2])) return 1;
  std::uint32_t size = archive.entrySize(name.c_str());
  std::uint8_t* bytes = archive.extract(name.c_str());
  if (!bytes) {
    std::fprintf(stderr, "qvo: no readable entry '%s' in %s\n", name.c_str(), argv[2]);
    return 1;
  }
  bool ok = writeWholeFile(out, bytes, size);
  std::free(bytes);
  if (!ok) {
    std::fprintf(stderr, "qvo: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool writeWholeFile(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
  // The commands say only which file could not be written.
  std::string reason;
  return writeStagedFile(path, bytes, size, &reason);
}

int main(int argc, char** argv) {
  setConsoleStream(ConsoleStream::standardError);
  if (argc < 2) return usage();
  std::string command = argv[1];
  if (command == "pack") return pack(argc, argv);
  if (command == "list") return list(argc, argv);
  if (command == "extract") return extract(argc, argv);
  if (command == "decode") return decode(argc, argv);
  if (argc == 2 && (command == "-h" || command == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && command == "--version") {
    std::puts("qvo " QV_VERSION);
    return 0;
  }
  return usage();
}
