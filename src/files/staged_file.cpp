/*
 * Bytes go to a ".part" file, which commit closes and renames to the final path. The pending flag
 * links the calls: create and adopt set it, and while it is set abandon, which the destructor also
 * runs, deletes the temporary file. A successful commit clears it.
 */
#include "files/staged_file.h"

#include <cerrno>
#include <cstring>

std::string partialName(const std::string& path) { return path + ".part"; }

StagedFile::~StagedFile() { abandon(); }

bool StagedFile::create(const std::string& path, std::string* error) {
  // Must come before partPath changes, or an earlier pending file would be left behind.
  abandon();
  finalPath = path;
  partPath = partialName(path);
  file = std::fopen(partPath.c_str(), "wb");
  if (!file) {
    *error = "cannot create " + partPath + ": " + std::strerror(errno);
    return false;
  }
  pending = true;
  return true;
}

void StagedFile::adopt(const std::string& path) {
  abandon();
  finalPath = path;
  partPath = partialName(path);
  pending = true;
}

bool StagedFile::write(const void* bytes, std::size_t size, std::string* error) {
  if (!file || std::fwrite(bytes, 1, size, file) != size) {
    *error = "cannot write " + partPath;
    return false;
  }
  return true;
}

bool StagedFile::commit(std::string* error) {
  if (!pending) {
    *error = "nothing to rename to " + finalPath;
    return false;
  }
  // fclose flushes buffered bytes, so a full disk may show only here; an adopted file has no
  // stream to close.
  const bool closed = !file || std::fclose(file) == 0;
  file = nullptr;
  if (!closed) {
    *error = "cannot write " + partPath;
    abandon();
    return false;
  }
  if (std::rename(partPath.c_str(), finalPath.c_str()) != 0) {
    *error = "cannot rename " + partPath + " to " + finalPath + ": " + std::strerror(errno);
    abandon();
    return false;
  }
  pending = false;
  return true;
}

void StagedFile::abandon() {
  if (file) std::fclose(file);
  file = nullptr;
  if (pending) std::remove(partPath.c_str());
  pending = false;
}

bool writeStagedFile(const std::string& path, const void* bytes, std::size_t size,
                     std::string* error) {
  // When a step fails, the later ones are skipped and the destructor cleans up.
  StagedFile staged;
  return staged.create(path, error) && staged.write(bytes, size, error) && staged.commit(error);
}
