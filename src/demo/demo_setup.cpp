// The one-time set-up: capability check, content from the archive, music and
// clock.
#include <GL/glew.h>

#include <cstdlib>

#include "archive/archive.h"
#include "demo/demo.h"
#include "demo/demo_archive.h"
#include "demo/demo_clock.h"
#include "demo/demo_entries.h"
#include "demo/demo_objects.h"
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

void loadLayerTexture(const char* name, unsigned int* texture, int wrapMode) {
  glGenTextures(1, texture);
  if (textureLoader && archive)
    textureLoader->load(name, archive, *texture, wrapMode, false, 0, 0, 0);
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

void useDemoServices(ClockSource& clock, MusicOutput& music) {
  demoClockSource = &clock;
  demoMusicOutput = &music;
}

DemoMusic demoMusic() { return DemoMusic{musicData, musicData ? musicSize : 0}; }

void setupDemo(const DemoOptions& options) {
  ClockSource& clock = demoClockSource ? *demoClockSource : systemClock();
  MusicOutput& music = options.mute ? silentMusicOutput()
                       : demoMusicOutput ? *demoMusicOutput
                                         : systemMusicOutput();

  glewInit();
  if (!GLEW_ARB_vertex_program || !glewGetExtension("GL_ARB_fragment_program")) {
    platform().messageBox("No support for ARB vertex'n'fragment program!\nI can't work this way!",
                          ".: We Are Sorry, We Are Kelvantorium :.", kMbIconInformation);
    std::exit(kExitMissingCapability);
  }

  if (archive) openDemoArchive(*archive);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);

  if (archive && lightingProgram)
    lightingProgram->buildFromArchive(kLightingVertexEntry, kLightingFragmentEntry, archive);
  if (archive && glowProgram)
    glowProgram->buildFromArchive(kGlowVertexEntry, kGlowFragmentEntry, archive);
  if (archive && scene) {
    scene->load(kSceneEntry, archive);
    demoClock.frameLimit.store(scene->frameCount, std::memory_order_relaxed);
  }

  loadLayerTexture(kSceneCopyEntry, &sceneCopyTexture, GL_CLAMP_TO_EDGE);
  loadLayerTexture(kGreetingsEntry, &greetingsTexture, GL_REPEAT);
  loadLayerTexture(kFrameOverlayEntry, &frameOverlayTexture, GL_REPEAT);

  if (!music.init(kMusicSampleRate))
    consoleErrorPrint(
        "quorvindalex: no audio device could be opened; the demo plays without music\n");
  if (archive) {
    musicData = archive->extract(kMusicEntry);
    if (musicData) musicSize = archive->entrySize(kMusicEntry);
  }
  musicHandle = music.load(musicData, musicSize, true);
  if (options.startTicks > 0) beginAt(options.startTicks, music);
  music.start();
  // While the music plays, the clock keeps the picture in step with it.
  clock.followMusic(music.position());
  frameAtExactTime = options.smooth;
  markClockStart();
  clockTimer = clock.startPeriodic(kTickMs, 10, onClockTick, 0);
  // From its beginning, or from where it was cued.
  music.play(musicHandle, options.startTicks == 0);
}
