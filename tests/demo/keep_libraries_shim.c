/* Preloaded into the program under test to keep every library it loads
 * mapped until the process ends: dlclose does nothing. At exit the EGL
 * dispatch library unloads Mesa's EGL driver, and LeakSanitizer, which looks
 * after that, then finds the blocks only the driver's own data pointed to
 * and reports them as leaks of no known module; with the driver kept, what
 * it reports is a real leak. */
#include <dlfcn.h>

int dlclose(void* handle) {
  (void)handle;
  return 0;
}
