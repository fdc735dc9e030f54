// The software GL driver's rasteriser threads while the demo plays.
//
// Mesa's llvmpipe starts a rasteriser thread per CPU and wakes and
// synchronises all of them twice a frame (the scene's copy flushes, then the
// buffer swap). The demo's frame is small: on many CPUs the waking costs more
// than the threads save, so the player asks for two, which still finish a
// frame well inside a refresh of a fast display. The capture, which waits on
// every frame, keeps the driver's own count.
#pragma once

constexpr int kPlayerRasteriserThreads = 2;

// Sets LP_NUM_THREADS to kPlayerRasteriserThreads for the driver the window
// loads, unless the user set it (to anything, even empty) or the machine has
// no more than that many CPUs (llvmpipe starts no more threads than CPUs).
// Other drivers do not read it. Call before the window's context is made.
void askFewRasteriserThreads(unsigned cpus);
