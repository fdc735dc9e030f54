// Static creation of the long-lived objects, in their fixed order (one
// translation unit fixes the order of initialisation).
#include "demo/demo_objects.h"

#include <new>

#include "archive/archive.h"
#include "image/texture_loader.h"
#include "scene/scene.h"
#include "shader/shader_program.h"

Archive* archive = new (std::nothrow) Archive;
Scene* scene = new (std::nothrow) Scene;
ShaderProgram* lightingProgram = new (std::nothrow) ShaderProgram;
ShaderProgram* glowProgram = new (std::nothrow) ShaderProgram;
TextureLoader* textureLoader = new (std::nothrow) TextureLoader;

unsigned int sceneCopyTexture = 0;
unsigned int greetingsTexture = 0;
unsigned int frameOverlayTexture = 0;

std::uint8_t* musicData = nullptr;
std::uint32_t musicHandle = 0;
unsigned clockTimer = 0;
