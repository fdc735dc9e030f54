#include "demo/demo_prepare.h"

#include <lib3ds/file.h>
#include <lib3ds/material.h>

#include <new>
#include <string>
#include <thread>

#include "demo/demo_archive.h"
#include "demo/demo_entries.h"
#include "image/image_formats.h"
#include "platform/music_output.h"

namespace {

// The worker and what it fills. Neither is touched by another thread until
// the worker is joined.
std::thread* worker = nullptr;
DemoPreparation* preparation = nullptr;

void preparePictureEntry(DemoPreparation& work, const char* name) {
  if (!imageFormatFor(name)) return;
  for (const PreparedPicture& done : work.pictures)
    if (done.entryName == name) return;
  std::uint32_t size = 0;
  const std::uint8_t* bytes = work.archive.prepare(name, &size);
  if (!bytes) return;
  work.pictures.push_back(preparePicture(name, bytes, size));
}

void prepare(DemoPreparation* work, std::string path) {
  if (!work->archive.open(path.c_str(), Archive::OpenReport::never)) return;
  // In the order the set-up takes them: the shaders' sources, the scene
  // with its materials' textures, the layers' pictures, the music.
  for (const char* name :
       {kLightingVertexEntry, kLightingFragmentEntry, kGlowVertexEntry, kGlowFragmentEntry})
    work->archive.prepare(name);
  std::uint32_t sceneSize = 0;
  if (const std::uint8_t* bytes = work->archive.prepare(kSceneEntry, &sceneSize)) {
    work->scene = prepareScene(bytes, sceneSize);
    if (Lib3dsFile* file = work->scene.file) {
      int slot = 0;
      for (Lib3dsMaterial* material = file->materials; material && slot < kMaterialSlotCount;
           material = material->next, ++slot)
        preparePictureEntry(*work, material->texture1_map.name);
    }
  }
  for (const char* name : {kSceneCopyEntry, kGreetingsEntry, kFrameOverlayEntry})
    preparePictureEntry(*work, name);
  std::uint32_t musicSize = 0;
  if (const std::uint8_t* bytes = work->archive.prepare(kMusicEntry, &musicSize))
    prepareModule(bytes, musicSize);
}

}  // namespace

void startDemoPreparation() {
  if (worker || preparation) return;
  const std::string path = findDemoArchive();
  if (path.empty()) return;
  preparation = new (std::nothrow) DemoPreparation;
  if (!preparation) return;
  worker = new (std::nothrow) std::thread(prepare, preparation, path);
  if (!worker) {
    delete preparation;
    preparation = nullptr;
  }
}

void awaitDemoPreparation() {
  if (!worker) return;
  worker->join();
  delete worker;
  worker = nullptr;
}

DemoPreparation* takeDemoPreparation() {
  awaitDemoPreparation();
  DemoPreparation* taken = preparation;
  preparation = nullptr;
  return taken;
}

void releaseDemoPreparation(DemoPreparation* done) {
  if (!done) return;
  for (PreparedPicture& picture : done->pictures)
    if (picture.format) picture.format->release(picture.image);
  releasePreparedScene(done->scene);
  delete done;
}

void finishDemoPreparation() { releaseDemoPreparation(takeDemoPreparation()); }
