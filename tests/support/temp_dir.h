// A fresh folder under the system temp folder, removed with its content.
#pragma once

#include <string>

#include "bytes.h"

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return root; }
  std::string file(const std::string& name) const { return root + "/" + name; }
  // Writes bytes to a file in the folder and returns its path.
  std::string write(const std::string& name, const Bytes& bytes) const;

 private:
  std::string root;
};

Bytes readFileBytes(const std::string& path);
