// A private X display for machines without one: an Xvfb server started for
// this process and stopped with it.
//
// The server picks a free display number itself (-displayfd), so several
// captures and test runs can start side by side without racing for numbers.
#pragma once

#include <string>

class HeadlessDisplay {
 public:
  HeadlessDisplay() = default;
  ~HeadlessDisplay();  // stops the server
  HeadlessDisplay(const HeadlessDisplay&) = delete;
  HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

  // Starts Xvfb with a 24-bit screen and waits (up to 15 s) until it accepts
  // clients, then points DISPLAY at it for this process. False with a reason
  // in *error when Xvfb is missing or does not come up.
  bool start(std::string* error);
  void stop();

  // ":N" once started, empty before.
  const std::string& name() const { return display; }

 private:
  int pid = -1;
  std::string display;
};

// True when DISPLAY names a display for this process.
bool haveDisplay();
