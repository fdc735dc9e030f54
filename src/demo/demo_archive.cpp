#include "demo/demo_archive.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "archive/archive.h"
#include "platform/input_file.h"
#include "platform/platform.h"

const char* const kDemoArchiveName = "tamrik.qvo";

namespace {

// The archive's folder relative to the program's, '/'-separated: the build
// defines it from its install layout.
const char* const kArchiveFromProgram = QV_ARCHIVE_FROM_PROGRAM;

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Why the archive at `path` did not open, in words: what the reader said
// of the name (no regular file, or the system's reason), else what the file
// system shows after the reader gave up.
std::string whyNotOpened(const std::string& path, const InputFileFailure& failure) {
  if (failure.notAFile) return "it is " + failure.reason + ", not a regular file";
  // The entry count stands at offset 25; a shorter file holds no archive.
  constexpr long long kShortestArchive = 29;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "there is no such file";
    return std::string("it cannot be looked at (") + std::strerror(errno) + ")";
  }
  if (!failure.reason.empty()) return "it could not be opened (" + failure.reason + ")";
  if (static_cast<long long>(info.st_size) < kShortestArchive) {
    return "it is too short to be an archive (" + std::to_string(info.st_size) + " bytes)";
  }
  return "it could not be read as an archive";
}

// The working directory's archive named in full, where the system can tell.
std::string inWorkingFolder(const char* name) { return platform().workingFolder() + name; }

// Opens `path` into the archive (a name that is there but is no regular
// file, such as a FIFO, is refused at once, never waited on) and notes the
// place in *search.
bool openAt(Archive& archive, const std::string& path, bool installed, Archive::OpenReport report,
            DemoArchiveSearch* search) {
  InputFileFailure failure;
  const bool opened = archive.open(path.c_str(), report, &failure);
  if (search) {
    const std::string shown = installed ? path : inWorkingFolder(path.c_str());
    search->places.push_back(
        ArchivePlace{shown, installed, opened ? "" : whyNotOpened(path, failure)});
    search->opened = opened;
  }
  return opened;
}

}  // namespace

std::string installedArchivePath(const std::string& programFolder) {
  if (programFolder.empty()) return std::string();
  std::string folder = programFolder;
  if (!isSeparator(folder.back())) folder += '/';
  std::string relative = kArchiveFromProgram;
  // The program's folder comes resolved, so dropping its last part is going
  // to its parent. A root has no part to drop.
  while (relative == ".." || relative.compare(0, 3, "../") == 0) {
    relative.erase(0, relative.size() > 2 ? 3 : 2);
    std::size_t cut = folder.size() - 1;
    while (cut > 0 && !isSeparator(folder[cut - 1])) --cut;
    if (cut > 0) folder.erase(cut);
  }
  if (!relative.empty()) {
    folder += relative;
    if (!isSeparator(folder.back())) folder += '/';
  }
  return folder + kDemoArchiveName;
}

bool openDemoArchive(Archive& archive, DemoArchiveSearch* search) {
  if (search) *search = DemoArchiveSearch();
  const bool here = exists(kDemoArchiveName);
  std::string installed;
  if (!here) {
    // An installed archive that opens is the only one named: that the
    // working directory has none is no news then.
    installed = installedArchivePath(platform().programFolder());
    if (!installed.empty() && archive.open(installed.c_str(), Archive::OpenReport::successOnly)) {
      if (search) {
        search->places.push_back(
            ArchivePlace{inWorkingFolder(kDemoArchiveName), false, "there is no such file"});
        search->places.push_back(ArchivePlace{installed, true, ""});
        search->opened = true;
      }
      return true;
    }
  }
  if (openAt(archive, kDemoArchiveName, false, Archive::OpenReport::always, search)) return true;
  // There, but not readable as an archive: it still stands for the archive.
  if (here || installed.empty()) return false;
  // Neither opens: the installed one's line follows the working directory's.
  return openAt(archive, installed, true, Archive::OpenReport::always, search);
}

bool archiveBesideProgram() { return *kArchiveFromProgram == '\0'; }

std::string findDemoArchive() {
  if (exists(kDemoArchiveName)) return kDemoArchiveName;
  const std::string installed = installedArchivePath(platform().programFolder());
  return !installed.empty() && exists(installed) ? installed : std::string();
}
