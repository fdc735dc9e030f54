/* Preloaded into a program to time its presented frames: every
 * SDL_GL_SwapWindow call is stamped (CLOCK_REALTIME, nanoseconds), and at exit
 * the first and last stamps, the frame count and the peak resident memory are
 * written to the file named by QV_SWAP_LOG. Each SIGUSR1 (up to eight) marks
 * the frame count and the time it came, written as "mark N SWAPS NS" lines, so
 * that a script can count the frames between two moments. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long firstSwap = -1, lastSwap = -1;
static long long swaps = 0;
static long long markSwaps[8], markNs[8];
static int marks = 0;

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
  __atomic_add_fetch(&swaps, 1, __ATOMIC_RELAXED);
}

/* Only reads a counter and the clock, both safe in a signal handler. */
static void mark(int signal) {
  (void)signal;
  if (marks >= 8) return;
  markSwaps[marks] = __atomic_load_n(&swaps, __ATOMIC_RELAXED);
  markNs[marks] = nowNs();
  ++marks;
}

__attribute__((constructor)) static void installMark(void) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = mark;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, NULL);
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
  for (int i = 0; i < marks; ++i) fprintf(f, "mark %d %lld %lld\n", i, markSwaps[i], markNs[i]);
  fclose(f);
}
