// libopenmpt, loaded from memory, for the music tests.
#pragma once

#include <libopenmpt/libopenmpt.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ModuleDeleter {
  void operator()(openmpt_module* m) const { openmpt_module_destroy(m); }
};
using LoadedModule = std::unique_ptr<openmpt_module, ModuleDeleter>;

// openmpt_module_create_from_memory2; null (and the message in *error) when
// the library refuses the bytes.
LoadedModule loadModule(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr);

// A metadata string ("type", "title", "warnings", ...).
std::string metadata(openmpt_module* m, const char* key);
