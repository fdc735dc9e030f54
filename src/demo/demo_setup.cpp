// The one-time set-up: capability check, content from the archive, music and
// clock.
#include <GL/glew.h>

#include <cstdlib>

#include "archive/archive.h"
#include "demo/demo.h"
#include "demo/demo_archive.h"
#include "demo/demo_clock.h"
#include "demo/demo_content.h"
#include "demo/demo_entries.h"
#include "demo/demo_objects.h"
#include "demo/demo_prepare.h"
#include "image/texture_loader.h"
#include "platform/console.h"
#include "platform/music_output.h"
#include "platform/periodic_timer.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "shader/shader_program.h"

namespace {

ClockSource* demoClockSource = nullptr;
MusicOutput* demoMusicOutput = nullptr;
// The size of musicData, as extracted.
std::uint32_t musicSize = 0;

// Exit code after the capability message: the program could not run.
constexpr int kExitMissingCapability = 2;

// The music's frames per tick of the clock: 882.
constexpr std::uint64_t kMusicFramesPerTick = std::uint64_t{kMusicSampleRate} * kTickMs / 1000;

// What the current context lacks of what the demo draws with, in words; null
// when it has it all. The frame's lighting and glow are GLSL programs: the
// ARB program extensions the check has always asked for, and the shaders'
// own, GL_ARB_shader_objects with GL_ARB_shading_language_100 or OpenGL 2.0
// (shader_program.h uses either set of entry points).
const char* missingCapability() {
  if (!GLEW_ARB_vertex_program || !glewGetExtension("GL_ARB_fragment_program"))
    return "ARB vertex and fragment programs (GL_ARB_vertex_program and GL_ARB_fragment_program)";
  if (!(GLEW_ARB_shader_objects && GLEW_ARB_shading_language_100) && !GLEW_VERSION_2_0)
    return "GLSL shaders (GL_ARB_shader_objects and GL_ARB_shading_language_100, or OpenGL 2.0)";
  return nullptr;
}

const char* glText(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "unknown";
}

// What the set-up could not read, as it goes.
DemoContent readContent;

void loadLayerTexture(const char* name, unsigned int* texture, int wrapMode) {
  glGenTextures(1, texture);
  if (!textureLoader || !archive) return;
  if (!textureLoader->load(name, archive, *texture, wrapMode, false, 0, 0, 0) &&
      readContent.archive.opened) {
    addUnreadable(readContent.picture, name, pictureProblem(*archive, name));
  }
}

// A shader program's entries that gave no program, after its build.
void noteShaders(const ShaderProgram& program, const char* vertexEntry, const char* fragmentEntry) {
  const ShaderProgram::BuildResult& built = program.lastBuild();
  if (built.linked) return;
  bool bothThere = true;
  for (const char* entry : {vertexEntry, fragmentEntry}) {
    const std::string stored = entryProblem(*archive, entry);
    if (!stored.empty()) {
      addUnreadable(readContent.picture, entry, stored);
      bothThere = false;
    } else if (!(entry == vertexEntry ? built.vertexCompiled : built.fragmentCompiled)) {
      addUnreadable(readContent.picture, entry,
                    "the graphics driver does not compile it (its log is on the error stream)");
      bothThere = false;
    }
  }
  if (bothThere) {
    addUnreadable(readContent.picture, std::string(vertexEntry) + " and " + fragmentEntry,
                  "the graphics driver does not link them into a program");
  }
}

// The scene's entry and its materials' textures that gave nothing.
void noteScene(const Scene& loaded) {
  if (!loaded.file) {
    const std::string stored = entryProblem(*archive, kSceneEntry);
    addUnreadable(readContent.picture, kSceneEntry,
                  stored.empty() ? "not a 3DS scene the demo can read" : stored);
    return;
  }
  for (const MaterialTextureSlot& slot : loaded.materialSlots) {
    // A material without a texture needs none.
    if (slot.texture == 0 || slot.textureLoaded || slot.textureName[0] == '\0') continue;
    addUnreadable(readContent.picture, slot.textureName,
                  pictureProblem(*archive, slot.textureName));
  }
}

// The clock and the music `ticks` in, as they would stand after playing that
// long from the start: the clock there through its own tick function, all
// at once (as the capture's start is made), the scene at the pose the frame
// before would have left it in, and the music cued to the same moment, its
// notes rendered on the way so that those still sounding there sound on.
void beginAt(std::uint64_t ticks, MusicOutput& music) {
  advanceClock(ticks);
  if (scene) scene->evaluate(sceneFrameAt(ticks - 1, demoClock.frameLimit.load()));
  music.cue(musicHandle, ticks * kMusicFramesPerTick);
}

}  // namespace

// Only the addresses are kept, so both objects must outlive their use. Call this before setupDemo,
// which otherwise falls back to the system's clock and music.
void useDemoServices(ClockSource& clock, MusicOutput& music) {
  demoClockSource = &clock;
  demoMusicOutput = &music;
}

DemoMusic demoMusic() { return DemoMusic{musicData, musicData ? musicSize : 0}; }

bool setupDemo(const DemoOptions& options) {
  ClockSource& clock = demoClockSource ? *demoClockSource : systemClock();
  MusicOutput& music = options.mute ? silentMusicOutput()
                       : demoMusicOutput ? *demoMusicOutput
                                         : systemMusicOutput();

  // What the worker read ahead while the window opened: the steps below take
  // it where it was made from the bytes they extract.
  DemoPreparation* prepared = takeDemoPreparation();

  glewInit();
  if (const char* missing = missingCapability()) {
    // The box's words are the program's own; the line says what exactly is
    // missing, and of which driver.
    consoleErrorPrint(
        "quorvindalex: the OpenGL driver (%s, OpenGL %s) has no %s, which the demo "
        "draws with\n",
        glText(GL_RENDERER), glText(GL_VERSION), missing);
    platform().messageBox("No support for ARB vertex'n'fragment program!\nI can't work this way!",
                          ".: We Are Sorry, We Are Kelvantorium :.", kMbIconInformation);
    std::exit(kExitMissingCapability);
  }

  readContent = DemoContent();
  if (archive) openDemoArchive(*archive, &readContent.archive);
  // Entries are looked at one by one only in an archive that opened.
  const bool opened = readContent.archive.opened;
  if (prepared && opened) {
    archive->takePrepared(prepared->archive);
    TextureLoader::usePreparedPictures(&prepared->pictures);
  }
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);

  if (archive && lightingProgram) {
    lightingProgram->buildFromArchive(kLightingVertexEntry, kLightingFragmentEntry, archive);
    if (opened) noteShaders(*lightingProgram, kLightingVertexEntry, kLightingFragmentEntry);
  }
  if (archive && glowProgram) {
    glowProgram->buildFromArchive(kGlowVertexEntry, kGlowFragmentEntry, archive);
    if (opened) noteShaders(*glowProgram, kGlowVertexEntry, kGlowFragmentEntry);
  }
  if (archive && scene) {
    scene->load(kSceneEntry, archive, prepared ? &prepared->scene : nullptr);
    demoClock.frameLimit.store(scene->frameCount, std::memory_order_relaxed);
    if (opened) noteScene(*scene);
  }

  loadLayerTexture(kSceneCopyEntry, &sceneCopyTexture, GL_CLAMP_TO_EDGE);
  sceneCopySized = false;
  loadLayerTexture(kGreetingsEntry, &greetingsTexture, GL_REPEAT);
  loadLayerTexture(kFrameOverlayEntry, &frameOverlayTexture, GL_REPEAT);

  if (!music.init(kMusicSampleRate)) {
    // The system's reason, and how to play without sound and without this.
    const std::string why = music.initError();
    consoleErrorPrint(
        "quorvindalex: no audio device could be opened%s; the demo plays without "
        "music (--mute plays without looking for one)\n",
        why.empty() ? "" : (" (" + why + ")").c_str());
  }
  if (archive) {
    musicData = archive->extract(kMusicEntry);
    if (musicData) musicSize = archive->entrySize(kMusicEntry);
  }
  // Everything prepared has been taken where it could be.
  TextureLoader::usePreparedPictures(nullptr);
  if (archive) archive->dropPrepared();
  releaseDemoPreparation(prepared);
  musicHandle = music.load(musicData, musicSize, true);
  dropPreparedModule();
  if (opened && !musicData) {
    addUnreadable(readContent.music, kMusicEntry, entryProblem(*archive, kMusicEntry));
  } else if (opened && musicHandle == 0) {
    addUnreadable(readContent.music, kMusicEntry, "the music player does not load it");
  }
  // Told before anything plays: the box waits for the user, and the music
  // and the clock start from their beginning (or from --start) once it is
  // closed.
  if (options.tellUnreadableContent) tellUnreadableContent(readContent);
  if (options.startTicks > 0) beginAt(options.startTicks, music);
  music.start();
  // While the music plays, the clock keeps the picture in step with it.
  clock.followMusic(music.position());
  frameAtExactTime = options.smooth;
  markClockStart();
  clockTimer = clock.startPeriodic(kTickMs, 10, onClockTick, 0);
  // From its beginning, or from where it was cued.
  music.play(musicHandle, options.startTicks == 0);
  return readContent.whole();
}

const DemoContent& demoContent() { return readContent; }
