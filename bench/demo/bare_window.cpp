// The baseline for the demo's frame-rate, start-up, memory and CPU figures: a
// bare SDL window of the demo's size with a GL context that only clears and
// swaps, for the number of seconds given as its first argument; as fast as
// it can, or, given a second argument, that many frames a second, paced by
// the clock (an empty frame at the demo's rate).
#include <GL/gl.h>
#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  double rate = argc > 2 ? std::atof(argv[2]) : 0.0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 512,
                                        256, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
  if (!window || !SDL_GL_CreateContext(window)) return 1;
  SDL_GL_SetSwapInterval(0);
  const Uint64 frequency = SDL_GetPerformanceFrequency();
  const Uint64 period = rate > 0 ? Uint64(double(frequency) / rate) : 0;
  Uint64 next = SDL_GetPerformanceCounter();
  const Uint64 end = next + Uint64(seconds * double(frequency));
  while (SDL_GetPerformanceCounter() < end) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    glClearColor(0.2f, 0.1f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    if (period) {
      // Due times follow one another by the period, so the rate holds
      // whatever a frame took.
      next += period;
      Uint64 now = SDL_GetPerformanceCounter();
      if (next > now) SDL_Delay(Uint32((next - now) * 1000 / frequency));
    }
  }
  return 0;
}
