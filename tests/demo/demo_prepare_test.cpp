// The set-up with its GL-free work read ahead (demo_prepare.h) against the
// set-up doing all of it itself, in a real GL context, on the built archive
// and on copies of it: the same lines on both streams, the same box, the
// same answer, the same pixels in every texture level, the same scene
// timeline and the same music bytes. Some cases change the archive after
// the worker has read it, so that what it prepared no longer holds: the
// set-up must then show the file as it is now.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "built_archive.h"
#include "bytes.h"
#include "console_capture.h"
#include "demo/demo.h"
#include "demo/demo_entries.h"
#include "demo/demo_objects.h"
#include "demo/demo_prepare.h"
#include "gl_fixture.h"
#include "platform/music_output.h"
#include "scene/scene.h"
#include "scripted_platform.h"
#include "temp_dir.h"

namespace {

Bytes& entryBytes(Entries& entries, const std::string& name) {
  for (auto& entry : entries)
    if (entry.first == name) return entry.second;
  ADD_FAILURE() << name << " is not in the built archive";
  static Bytes none;
  return none;
}

// The material pictures of the built archive of one extension.
std::vector<std::string> picturesEnding(const Entries& entries, const std::string& extension) {
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    const std::string& name = entry.first;
    if (name.size() > extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
      names.push_back(name);
  }
  return names;
}

// Every level of a texture: its size, internal format and RGBA pixels.
std::vector<std::int32_t> textureLevels(unsigned int texture) {
  std::vector<std::int32_t> levels;
  glBindTexture(GL_TEXTURE_2D, texture);
  for (int level = 0;; ++level) {
    GLint width = 0, height = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &format);
    if (width <= 0 || height <= 0) break;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    levels.insert(levels.end(), {level, width, height, format});
    // One value per pixel keeps the record comparable and its diff short.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
      levels.push_back(std::int32_t(pixels[i]) | pixels[i + 1] << 8 | pixels[i + 2] << 16 |
                       pixels[i + 3] << 24);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return levels;
}

// All that one set-up showed and made.
struct Outcome {
  std::string lines, errors, boxes;
  bool whole = false;
  std::vector<std::vector<std::int32_t>> textures;  // the layers', then the materials'
  std::vector<std::string> materials;               // name and whether it came from the archive
  std::int32_t frameCount = 0;
  std::vector<std::int32_t> cutFrames;
  bool seamlessLoop = false;
  Bytes music;
};

Outcome setUp(const std::string& folder) {
  Outcome out;
  ScriptedPlatform scripted;
  scripted.folderOfWork = folder + "/";
  setPlatform(&scripted);
  static StillClock clock;
  useDemoServices(clock, silentMusicOutput());
  testing::internal::CaptureStderr();
  out.lines = consoleOf([&] { out.whole = setupDemo(); });
  out.errors = testing::internal::GetCapturedStderr();
  setPlatform(nullptr);
  for (const ShownBox& box : scripted.boxes) out.boxes += box.caption + "\n" + box.text + "\n";
  for (unsigned int texture : {sceneCopyTexture, greetingsTexture, frameOverlayTexture})
    out.textures.push_back(textureLevels(texture));
  for (const MaterialTextureSlot& slot : scene->materialSlots) {
    if (slot.texture == 0) continue;
    out.textures.push_back(textureLevels(slot.texture));
    out.materials.push_back(std::string(slot.textureName) + (slot.textureLoaded ? " read" : " white"));
  }
  out.frameCount = scene->frameCount;
  out.cutFrames = scene->cutFrames;
  out.seamlessLoop = scene->seamlessLoop;
  const DemoMusic music = demoMusic();
  if (music.data) out.music.assign(music.data, music.data + music.size);
  // What a set-up keeps for the life of the process, released: this one
  // runs two set-ups.
  std::free(musicData);
  musicData = nullptr;
  if (scene->file) lib3ds_file_free(scene->file);
  scene->file = nullptr;
  return out;
}

struct PrepareCase {
  const char* name;
  // The archive the worker reads, and (when set) what is done to the folder
  // once it has read it, before the set-up.
  std::function<void(Entries&)> spoil;
  std::function<void(Entries, const std::string& path)> afterPreparing;
};

class DemoPrepare : public GlTest, public testing::WithParamInterface<PrepareCase> {};

TEST_P(DemoPrepare, GivesWhatTheSetUpMakesItself) {
  const PrepareCase& c = GetParam();
  Entries entries = builtEntries();
  ASSERT_FALSE(entries.empty()) << "the built archive is missing";
  if (c.spoil) c.spoil(entries);
  TempDir folder;
  const std::string path = folder.file("tamrik.qvo");
  writeArchive(entries, path);

  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  startDemoPreparation();
  awaitDemoPreparation();
  if (c.afterPreparing) c.afterPreparing(entries, path);
  const Outcome prepared = setUp(folder.path());
  const Outcome itself = setUp(folder.path());
  ASSERT_EQ(chdir(previous), 0);

  EXPECT_EQ(prepared.lines, itself.lines);
  EXPECT_EQ(prepared.errors, itself.errors);
  EXPECT_EQ(prepared.boxes, itself.boxes);
  EXPECT_EQ(prepared.whole, itself.whole);
  EXPECT_EQ(prepared.materials, itself.materials);
  ASSERT_EQ(prepared.textures.size(), itself.textures.size());
  for (std::size_t i = 0; i < itself.textures.size(); ++i)
    EXPECT_TRUE(prepared.textures[i] == itself.textures[i]) << "texture " << i << " differs";
  EXPECT_EQ(prepared.frameCount, itself.frameCount);
  EXPECT_EQ(prepared.cutFrames, itself.cutFrames);
  EXPECT_EQ(prepared.seamlessLoop, itself.seamlessLoop);
  EXPECT_TRUE(prepared.music == itself.music) << "the music's bytes differ";
}

// Two entries' bytes swapped, their names kept.
void swapEntries(Entries& entries, const std::string& a, const std::string& b) {
  std::swap(entryBytes(entries, a), entryBytes(entries, b));
}

INSTANTIATE_TEST_SUITE_P(
    Archive, DemoPrepare,
    testing::Values(
        PrepareCase{"Whole", nullptr, nullptr},
        PrepareCase{"AMaterialsPictureTheDecoderRefuses",
                    [](Entries& entries) {
                      const std::string name = picturesEnding(entries, ".jpg").at(0);
                      const std::string junk = "not a JPEG at all";
                      entryBytes(entries, name) = Bytes(junk.begin(), junk.end());
                    },
                    nullptr},
        PrepareCase{"PicturesSceneAndMusicChangedAfterReading", nullptr,
                    [](Entries entries, const std::string& path) {
                      swapEntries(entries, kGreetingsEntry, kFrameOverlayEntry);
                      const std::vector<std::string> jpegs = picturesEnding(entries, ".jpg");
                      swapEntries(entries, jpegs.at(0), jpegs.at(1));
                      // The same bytes but one: its size stays.
                      Bytes& music = entryBytes(entries, kMusicEntry);
                      music.back() ^= 0xff;
                      const std::string junk = "not a scene";
                      entryBytes(entries, kSceneEntry) = Bytes(junk.begin(), junk.end());
                      writeArchive(entries, path);
                    }},
        PrepareCase{"TheArchiveGoneAfterReading", nullptr,
                    [](Entries, const std::string& path) { std::remove(path.c_str()); }}),
    [](const testing::TestParamInfo<PrepareCase>& info) { return std::string(info.param.name); });

}  // namespace
