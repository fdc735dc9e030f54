// Shared by the content tests: the built archive and its entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

// The archive the build packed.
std::string builtArchivePath();

// The bytes of an entry of the built archive; empty when it is missing.
Bytes archiveEntry(const std::string& name);
