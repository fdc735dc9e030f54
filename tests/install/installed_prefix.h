// Where the tests of an installed Quorvindalex find it: the prefix named by
// QV_INSTALLED_PREFIX (scripts/test-package sets /usr, where the Debian
// package put it), else a temporary prefix this build is installed into with
// `cmake --install`, once per process.
#pragma once

#include <string>

// The prefix, resolved (no symbolic links), as the programs see their own
// folder; empty with the reason in *error when the install failed.
std::string installedPrefix(std::string* error);
