// Where the demo finds its archive.
//
// "tamrik.qvo" in the working directory comes first, as it always has: a
// file of that name there is the one opened, whatever it holds. When there is
// none, the archive installed with the program is opened, found from the
// program's own folder (platform().programFolder()), so a moved installation
// still finds it: ../share/quorvindalex/tamrik.qvo from the executable's
// folder on Linux, the .exe's own folder on Windows (the build sets the
// relative folder from its install layout).
//
// The console names the archive opened: the working directory's with the
// reader's lines exactly as before; the installed one alone when the working
// directory has none. When neither opens, the reader's warning for the
// working directory comes first and the installed path's follows it (none
// when the program's folder is unknown), and the demo runs without content.
#pragma once

#include <string>
#include <vector>

class Archive;

// The archive's file name, looked for in the working directory.
extern const char* const kDemoArchiveName;

// The installed archive's path for a program in `programFolder` (which ends
// in a separator; one is added when it does not), with each leading ".."
// of the relative folder taking the last part off the program's folder;
// empty when the folder is empty.
std::string installedArchivePath(const std::string& programFolder);

// One place openDemoArchive looked for the archive.
struct ArchivePlace {
  // Where it was looked for, in full where the system can tell.
  std::string path;
  // The archive installed with the program (else the working directory's).
  bool installed;
  // Why it did not open, in words ("there is no such file"); empty when it did.
  std::string problem;
};

// The places openDemoArchive looked, in order; the last is the one it opened
// when one opened.
struct DemoArchiveSearch {
  std::vector<ArchivePlace> places;
  bool opened = false;
};

// Opens the demo's archive into `archive` in the order above, noting in
// *search (when given) where it looked and why each place that did not open
// did not. True when one opened.
bool openDemoArchive(Archive& archive, DemoArchiveSearch* search = nullptr);

// True when the archive installed with the program lies beside the program
// itself (the Windows layout), not in a folder of its own.
bool archiveBesideProgram();

// Where openDemoArchive finds the archive, found without opening anything or
// writing a line: kDemoArchiveName when the working directory has that file,
// else the installed archive's path when that exists; empty when neither
// does.
std::string findDemoArchive();
