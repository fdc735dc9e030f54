// ForwardingPlatform: a Platform that hands every call to another one. A
// wrapper derives from it and overrides only the answers it changes (the
// capture program's turns message boxes into lines on the error stream);
// everything else is the wrapped backend's, so a wrapper never drops a call.
#pragma once

#include "platform/platform.h"

// Because Platform's methods are pure, a method added there needs its forward here too, or each
// wrapper that does not define it stays abstract and cannot be created. Calls the wrapped backend
// makes on itself do not pass through a wrapper's overrides.
class ForwardingPlatform : public Platform {
 public:
  // Keeps a reference and takes no ownership, so the wrapped platform must outlive this object.
  explicit ForwardingPlatform(Platform& wrapped) : base(wrapped) {}

  ModuleHandle moduleHandle() override { return base.moduleHandle(); }
  std::string programFolder() override { return base.programFolder(); }
  std::string workingFolder() override { return base.workingFolder(); }
  bool registerWindowClass(const WindowClass& windowClass) override {
    return base.registerWindowClass(windowClass);
  }
  bool unregisterWindowClass(const char* className, ModuleHandle instance) override {
    return base.unregisterWindowClass(className, instance);
  }
  // Tells only of failures in the wrapped backend. A wrapper that makes up a failure of its own
  // has to override this as well, or the caller reads an unrelated text.
  std::string lastError() override { return base.lastError(); }

  // Indices into this list come back in DisplayMode::display and WindowPlace::display, so a
  // wrapper that filters or reorders it must translate them in changeDisplayMode and windowPlace.
  std::vector<DisplayInfo> displays() override { return base.displays(); }
  bool changeDisplayMode(const DisplayMode& mode) override { return base.changeDisplayMode(mode); }
  void restoreDisplayMode() override { base.restoreDisplayMode(); }
  void showCursor(bool show) override { base.showCursor(show); }
  int screenWidth() override { return base.screenWidth(); }
  int screenHeight() override { return base.screenHeight(); }
  // The rectangle is changed in place: it goes on by reference so that the caller sees the grown
  // one.
  void adjustWindowRect(WindowRect& rect, std::uint32_t style, std::uint32_t exStyle) override {
    base.adjustWindowRect(rect, style, exStyle);
  }

  // The handle is the wrapped backend's own. A wrapper that returns another kind must override
  // each method that takes a WindowHandle, since the backend would misread it.
  WindowHandle createWindow(const WindowCreation& creation) override {
    return base.createWindow(creation);
  }
  bool destroyWindow(WindowHandle window) override { return base.destroyWindow(window); }
  void showWindow(WindowHandle window) override { base.showWindow(window); }
  void setForegroundWindow(WindowHandle window) override { base.setForegroundWindow(window); }
  void setFocus(WindowHandle window) override { base.setFocus(window); }
  bool placeWindow(WindowHandle window, std::uint32_t style, std::uint32_t exStyle, int x, int y,
                   int width, int height) override {
    return base.placeWindow(window, style, exStyle, x, y, width, height);
  }
  bool windowPlace(WindowHandle window, WindowPlace& place) override {
    return base.windowPlace(window, place);
  }

  DcHandle getDc(WindowHandle window) override { return base.getDc(window); }
  bool releaseDc(WindowHandle window, DcHandle dc) override { return base.releaseDc(window, dc); }
  int choosePixelFormat(DcHandle dc, const PixelFormatDescriptor& request) override {
    return base.choosePixelFormat(dc, request);
  }
  bool setPixelFormat(DcHandle dc, int format, const PixelFormatDescriptor& request) override {
    return base.setPixelFormat(dc, format, request);
  }
  GlContextHandle createContext(DcHandle dc) override { return base.createContext(dc); }
  bool makeCurrent(DcHandle dc, GlContextHandle context) override {
    return base.makeCurrent(dc, context);
  }
  bool deleteContext(GlContextHandle context) override { return base.deleteContext(context); }
  GlContextHandle currentContext() override { return base.currentContext(); }
  bool swapBuffers(DcHandle dc) override { return base.swapBuffers(dc); }

  bool setSwapInterval(int interval) override { return base.setSwapInterval(interval); }
  int refreshRate(WindowHandle window) override { return base.refreshRate(window); }
  // The zero is arbitrary, so a wrapper with its own clock must answer every call from it;
  // readings of two clocks cannot be compared.
  std::uint64_t microseconds() override { return base.microseconds(); }

  bool peekMessage(WindowMessage& message) override { return base.peekMessage(message); }
  bool waitMessage(int timeoutMs) override { return base.waitMessage(timeoutMs); }
  // May run on another thread while the main thread is inside waitMessage. Forwarding needs no
  // lock, as the reference never changes; an override that touches shared state does.
  void wakeWaiting() override { base.wakeWaiting(); }
  void translateMessage(const WindowMessage& message) override { base.translateMessage(message); }
  std::intptr_t dispatchMessage(const WindowMessage& message) override {
    return base.dispatchMessage(message);
  }
  void postQuitMessage(int exitCode) override { base.postQuitMessage(exitCode); }
  std::intptr_t defWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override {
    return base.defWindowProc(window, message, wParam, lParam);
  }

  // An override that shows no box must still give an answer that fits the type: with kMbYesNo the
  // caller expects kIdYes or kIdNo, not kIdOk.
  int messageBox(const char* text, const char* caption, std::uint32_t type) override {
    return base.messageBox(text, caption, type);
  }

 protected:
  // Protected so that an override can still pass a call on after changing its arguments or its
  // answer.
  Platform& base;
};
