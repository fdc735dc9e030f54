// A small Win32 program the Wine tests run beside the demo, in the same Wine
// session, to look at its windows from the inside: under Wine's virtual
// desktop the demo's window is not an X top-level window, so X tools cannot
// see it.
//
//   window_probe info CLASS TITLE   prints the window's title, class, client
//                                   size, window rectangle, the screen size
//                                   and, for a message box, its text; exit 1
//                                   when no such window exists
//   window_probe close CLASS TITLE  posts WM_CLOSE to it; exit 1 when none
//   window_probe minimise CLASS TITLE, window_probe restore CLASS TITLE
//                                   minimises it or restores it, as its
//                                   taskbar button would; exit 1 when none
//
// CLASS may be "-" to match any class.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// The static control that holds a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;

HWND findWindow(const char* className, const char* title) {
  return FindWindowA(std::strcmp(className, "-") == 0 ? nullptr : className, title);
}

int info(HWND window) {
  char text[512] = {};
  GetWindowTextA(window, text, sizeof text);
  std::printf("title=%s\n", text);
  char className[256] = {};
  GetClassNameA(window, className, sizeof className);
  std::printf("class=%s\n", className);
  RECT client = {};
  GetClientRect(window, &client);
  std::printf("client=%ldx%ld\n", client.right - client.left, client.bottom - client.top);
  RECT frame = {};
  GetWindowRect(window, &frame);
  std::printf("window=%ld,%ld,%ldx%ld\n", frame.left, frame.top, frame.right - frame.left,
              frame.bottom - frame.top);
  std::printf("screen=%dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  std::printf("style=%08lx\n", static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)));
  std::printf("visible=%d\n", IsWindowVisible(window) ? 1 : 0);
  char boxText[1024] = {};
  if (GetDlgItemTextA(window, kMessageBoxTextId, boxText, sizeof boxText) > 0) {
    // The text on one line: line breaks written as \n.
    std::printf("text=");
    for (const char* c = boxText; *c; ++c) {
      if (*c == '\n') {
        std::printf("\\n");
      } else if (*c != '\r') {
        std::putchar(*c);
      }
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_probe info|close|minimise|restore CLASS TITLE\n");
    return 2;
  }
  HWND window = findWindow(argv[2], argv[3]);
  if (!window) return 1;
  if (std::strcmp(argv[1], "info") == 0) return info(window);
  if (std::strcmp(argv[1], "close") == 0) return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
  if (std::strcmp(argv[1], "minimise") == 0) {
    ShowWindow(window, SW_MINIMIZE);
    return IsIconic(window) ? 0 : 1;
  }
  if (std::strcmp(argv[1], "restore") == 0) {
    ShowWindow(window, SW_RESTORE);
    return IsIconic(window) ? 1 : 0;
  }
  std::fprintf(stderr, "window_probe: unknown command %s\n", argv[1]);
  return 2;
}
