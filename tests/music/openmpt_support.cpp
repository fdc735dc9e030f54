/*
 * Wraps libopenmpt's C calls for the tests: a created module comes back owned, and strings the
 * library allocates are copied into std::string and then freed.
 */
#include "openmpt_support.h"

LoadedModule loadModule(const std::vector<std::uint8_t>& bytes, std::string* error) {
  int code = 0;
  const char* message = nullptr;
  openmpt_module* m = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                         nullptr, &code, &message, nullptr);
  // Must copy before the free below; null becomes an empty string.
  if (error) *error = message ? message : "";
  openmpt_free_string(message);
  return LoadedModule(m);
}

std::string metadata(openmpt_module* m, const char* key) {
  const char* value = openmpt_module_get_metadata(m, key);
  std::string text = value ? value : "";
  openmpt_free_string(value);
  return text;
}
