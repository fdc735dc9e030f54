// The demo's long-lived objects and the state its set-up makes.
//
// The five objects are created by static initialisation in this order and
// never destroyed: archive, scene, lightingProgram, glowProgram,
// textureLoader. A pointer is null only when its object could not be
// allocated; the demo then goes on without it.
#pragma once

#include <cstdint>

class Archive;
class Scene;
class ShaderProgram;
class TextureLoader;

extern Archive* archive;
extern Scene* scene;
extern ShaderProgram* lightingProgram;
extern ShaderProgram* glowProgram;
extern TextureLoader* textureLoader;

// Texture names made by the set-up.
extern unsigned int sceneCopyTexture;
extern unsigned int greetingsTexture;
extern unsigned int frameOverlayTexture;

// The music as extracted (never released), its player handle, and the clock's
// timer identifier.
extern std::uint8_t* musicData;
extern std::uint32_t musicHandle;
extern unsigned clockTimer;
// Frames show the clock's exact time instead of its latest tick
// (DemoOptions::smooth; set by setupDemo).
extern bool frameAtExactTime;
// The copy texture holds a whole frame-sized copy, so that a frame may copy
// only a part of it; the set-up, which fills it from a picture of its own
// size, clears it.
extern bool sceneCopySized;
