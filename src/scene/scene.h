// Scene: the demo's animated 3D scene.
//
// `load` reads a 3DS archive entry through lib3ds straight from memory, gives
// each material (at most kMaterialSlotCount of them, in lib3ds's material-name
// order) a texture loaded from the archive, and compiles the display list of
// every object node the first draw would show, drawing nothing, then
// evaluates frame 0 as that draw would have. `draw` renders the scene at an
// animation frame through the camera and target nodes named `cameraName`, with
// OpenGL lights from the scene's lights, then evaluates the animation at that
// frame: each draw shows the pose the previous draw evaluated.
//
// Choices for content the format allows but the demo does not use:
// - A missing or unreadable entry leaves `file` null and `frameCount` at 100
//   (lib3ds's count for a file without keyframes); draw then only sets its
//   depth and culling state. A scene our checks refuse (one lib3ds could not
//   read safely, or that would crash it while evaluating or drawing) is
//   treated the same and named in the console line
//   "Scena <entry> odrzucona: <reason>.".
// - Materials after the 127th get no slot and no texture.
// - A material whose texture is missing or cannot be decoded gets a 1 × 1
//   white texture, so its faces show the material colour.
// - A face without a material, or naming one the file does not hold, is drawn
//   filled in opaque white with no texture bound.
// - A mesh without texture coordinates gives every corner (0, 0).
// - Spot lights beyond GL_MAX_LIGHTS, and the lights after them, are not set.
// Needs the GL context current for load and draw.
//
// For pictures drawn between whole frames, `load` also reads where the view
// cuts and how the loop joins: a cut is two keys one frame apart in the
// track of the camera's position or of its target's (the shot before ends on
// the first, the next begins on the second), and the loop is seamless when
// the camera and its target stand at the last frame where they stand at 0.
//
// The entry's bytes may be parsed ahead (on another thread, from a block an
// archive prepared: archive.h) into a PreparedScene; a load whose entry
// gives that very block takes the parsed file instead of parsing again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Archive;
struct Lib3dsFile;
struct Lib3dsNode;
struct Lib3dsFace;
struct Lib3dsMesh;

constexpr int kMaterialSlotCount = 127;
constexpr std::int32_t kDefaultFrameCount = 100;

struct MaterialTextureSlot {
  unsigned int texture;  // OpenGL texture name, 0 in an empty slot
  char textureName[64];  // the material's texture file name, up to 63 characters
  bool textureLoaded;    // the texture came from the archive (not the white stand-in)
};

// A scene entry's bytes read through lib3ds as load reads them, without a
// GL context and without a console line.
struct PreparedScene {
  const std::uint8_t* bytes = nullptr;  // the block it was read from
  std::uint32_t size = 0;
  Lib3dsFile* file = nullptr;  // null when refused; released by its owner unless load took it
  std::string refusal;         // why our checks refused it, for load's line
};
PreparedScene prepareScene(const std::uint8_t* bytes, std::uint32_t size);
// Releases the file no load took.
void releasePreparedScene(PreparedScene& prepared);

class Scene {
 public:
  // Loads the scene from the archive entry; always true. A `prepared` scene
  // read from the block the entry gives is taken (its file set to null).
  bool load(const char* entryName, Archive* archive, PreparedScene* prepared = nullptr);

  // Draws the scene at `frame` (see above). Leaves depth test, back-face
  // culling and filled polygons in force.
  void draw(float frame);
  // Evaluates the animation at `frame` (it may lie between whole frames), so
  // that the next draw shows that pose.
  void evaluate(float frame);

  // One texture per material into the slots, with a console line for its name
  // and one for its transparency; always true.
  bool loadMaterialTextures(Archive* archive);

  Lib3dsFile* file = nullptr;              // never released
  std::uint8_t* entryBytes = nullptr;      // only while load runs
  MaterialTextureSlot materialSlots[kMaterialSlotCount] = {};
  std::int32_t frameCount = 0;
  const char* cameraName = nullptr;
  // The first frame of each cut (a cut from frame c to c + 1), from 0 to
  // frameCount, in order; and whether frameCount runs on into frame 1 as
  // frame 0 does.
  std::vector<std::int32_t> cutFrames;
  bool seamlessLoop = false;

 private:
  void readTimeline();
  void useDepthAndCulling();
  bool hasView() const;
  // The lists the first draw would compile, the pose evaluated at frame 0.
  void compileLists();
  void compileNodeLists(Lib3dsNode* node);
  void setLights();
  void drawNode(Lib3dsNode* node);
  // Records the mesh, with its normals and its faces' materials, into a new
  // display list; 0 when no list could be made.
  unsigned int compileMeshList(Lib3dsMesh* mesh);
  void recordFaceState(const Lib3dsFace* face);

  // GL_MAX_LIGHTS, asked at the first draw: a context's limit never changes.
  int lightsAvailable = 0;
};
