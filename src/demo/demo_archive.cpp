#include "demo/demo_archive.h"

#include <sys/stat.h>

#include "archive/archive.h"
#include "platform/console.h"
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

// Opens `path` into the archive. A name that is there but is no regular file
// (a FIFO, a device, a folder) gets a line on the error stream beside the
// reader's own, whenever the reader says it failed.
bool openArchive(Archive& archive, const char* path, Archive::OpenReport report) {
  InputFileFailure failure;
  if (archive.open(path, report, &failure)) return true;
  if (failure.notAFile && report == Archive::OpenReport::always) {
    consoleErrorPrint("quorvindalex: %s is not read: it is %s, not a regular file\n", path,
                      failure.reason.c_str());
  }
  return false;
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

bool openDemoArchive(Archive& archive) {
  const bool here = exists(kDemoArchiveName);
  std::string installed;
  if (!here) {
    // An installed archive that opens is the only one named: that the
    // working directory has none is no news then.
    installed = installedArchivePath(platform().programFolder());
    if (!installed.empty() &&
        openArchive(archive, installed.c_str(), Archive::OpenReport::successOnly))
      return true;
  }
  if (openArchive(archive, kDemoArchiveName, Archive::OpenReport::always)) return true;
  // There, but not readable as an archive: it still stands for the archive.
  if (here || installed.empty()) return false;
  // Neither opens: the installed one's line follows the working directory's.
  return openArchive(archive, installed.c_str(), Archive::OpenReport::always);
}

std::string findDemoArchive() {
  if (exists(kDemoArchiveName)) return kDemoArchiveName;
  const std::string installed = installedArchivePath(platform().programFolder());
  return !installed.empty() && exists(installed) ? installed : std::string();
}
