// The set-up's work that needs no GL context, read ahead on a thread of its
// own while the program opens its window.
//
// startDemoPreparation (on the main thread, before the window) finds the
// archive as the set-up will (findDemoArchive) and starts a worker that,
// writing no line, opens an Archive of its own on it, inflates the entries
// the set-up extracts (archive.h's prepare), decodes the pictures among them
// and the scene's material textures, reads the scene through lib3ds and
// makes the music's module (music_output.h's prepareModule).
// setupDemo joins it (takeDemoPreparation) before its first step, and runs
// its steps as always, each taking the prepared result of the very bytes it
// extracts instead of computing it again; every console line is still
// written by those steps, in their order. A set-up without a preparation
// (none started, as in the capture) computes everything itself.
#pragma once

#include <vector>

#include "archive/archive.h"
#include "image/texture_loader.h"
#include "scene/scene.h"

struct DemoPreparation {
  Archive archive;  // its prepared blocks, for the set-up's archive to take
  std::vector<PreparedPicture> pictures;
  PreparedScene scene;
};

// Starts the worker; nothing when one was started or no archive is there.
void startDemoPreparation();

// Waits until the worker has finished, keeping what it prepared for the
// set-up (for a caller that changes the files meanwhile, as tests do).
void awaitDemoPreparation();

// Joins the worker and hands over what it prepared (null when none was
// started); the caller releases it with releaseDemoPreparation.
DemoPreparation* takeDemoPreparation();

// Releases what no set-up step took: pictures, scene file and blocks.
void releaseDemoPreparation(DemoPreparation* preparation);

// Joins and releases a preparation no set-up took (the window did not open).
void finishDemoPreparation();
