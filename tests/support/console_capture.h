// What a piece of code writes as console lines, which go to standard output.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Runs `body` and returns what it wrote on standard output.
template <typename Body>
std::string consoleOf(Body body) {
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}
