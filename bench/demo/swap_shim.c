/* Preloaded into a program to time its presented frames: every
 * SDL_GL_SwapWindow call is stamped (CLOCK_REALTIME, nanoseconds), and at exit
 * the first and last stamps, the frame count and the peak resident memory are
 * written to the file named by QV_SWAP_LOG. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long firstSwap = -1, lastSwap = -1;
static long long swaps = 0;

static long long nowNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

void SDL_GL_SwapWindow(void* window) {
  static void (*real)(void*) = NULL;
  if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  real(window);
  long long t = nowNs();
  if (firstSwap < 0) firstSwap = t;
  lastSwap = t;
  ++swaps;
}

static long peakResidentKb(void) {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  long kb = -1;
  if (!f) return -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmHWM:", 6) == 0) kb = strtol(line + 6, NULL, 10);
  fclose(f);
  return kb;
}

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("QV_SWAP_LOG");
  FILE* f = path ? fopen(path, "w") : NULL;
  if (!f) return;
  fprintf(f, "first_swap_ns %lld\nlast_swap_ns %lld\nswaps %lld\npeak_kb %ld\n", firstSwap, lastSwap,
          swaps, peakResidentKb());
  fclose(f);
}
