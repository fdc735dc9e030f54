// A file that appears under its name only when it is complete. It is written
// under a temporary name beside the final one ("NAME.part", in the same
// folder, so that the last step is a rename within one file system) and
// renamed into place at the end; a file given up is removed. Until the rename,
// an older file under the name stays as it was.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The temporary name a file is written under before it is renamed to path.
std::string partialName(const std::string& path);

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();  // abandons a file that was not committed
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates path's temporary file for writing. False with "cannot create
  // TEMPORARY: reason" in *error.
  bool create(const std::string& path, std::string* error);
  // Takes charge of path's temporary file as another program writes it:
  // commit renames it into place, abandon removes it.
  void adopt(const std::string& path);

  // The temporary file opened by create, until commit or abandon; else null.
  std::FILE* stream() const { return file; }
  // The temporary name of the latest create or adopt.
  const std::string& temporaryPath() const { return partPath; }

  // Appends bytes to the temporary file. False with "cannot write TEMPORARY"
  // in *error (the file is then still to be abandoned).
  bool write(const void* bytes, std::size_t size, std::string* error);
  // Closes the temporary file and renames it to its final name. False with
  // the reason in *error when either step fails; the temporary file is then
  // removed.
  bool commit(std::string* error);
  // Closes and removes the temporary file; nothing once committed.
  void abandon();

 private:
  std::FILE* file = nullptr;
  std::string finalPath;
  std::string partPath;
  bool pending = false;  // a temporary file of ours waits for commit or abandon
};

// Writes size bytes as the file at path, which appears only when whole.
// False with the reason in *error, and no file left behind.
bool writeStagedFile(const std::string& path, const void* bytes, std::size_t size,
                     std::string* error);
