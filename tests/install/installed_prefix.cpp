/*
 * Resolves either the environment's folder or a fresh install target to a real path. The variable
 * is read on every call and bypasses the statics; without it, the first call installs and later
 * calls replay the stored prefix or failure.
 */
#include "installed_prefix.h"

#include <cstdlib>
#include <memory>

#include "program_runner.h"
#include "temp_dir.h"

namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string resolved(const std::string& path) {
  // Given a null buffer, realpath allocates the result, hence the free below; a path that doesn't
  // exist comes back empty.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return "";
  std::string result = real;
  std::free(real);
  return result;
}

}  // namespace

std::string installedPrefix(std::string* error) {
  if (const char* given = std::getenv("QV_INSTALLED_PREFIX")) {
    const std::string prefix = resolved(given);
    if (prefix.empty()) *error = std::string("QV_INSTALLED_PREFIX names no folder: ") + given;
    return prefix;
  }
  static std::unique_ptr<TempDir> scratch;
  static std::string prefix;
  static std::string failure;
  if (!scratch) {
    scratch = std::make_unique<TempDir>();
    const std::string target = scratch->file("prefix");
    const std::string log = scratch->file("install.log");
    const std::string command = quoted(QV_CMAKE) + " --install " + quoted(QV_BINARY_DIR) +
                                " --prefix " + quoted(target) + " > " + quoted(log) + " 2>&1; echo $?";
    // Output went to the log, so only the echoed exit status remains.
    if (runCommand(command) == "0\n") {
      prefix = resolved(target);
    } else {
      failure = "cmake --install failed:\n" + runCommand("cat " + quoted(log));
    }
  }
  if (prefix.empty()) *error = failure;
  return prefix;
}
