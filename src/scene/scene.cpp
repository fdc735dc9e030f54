#include "scene/scene.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include "archive/archive.h"
#include "archive/entry_name.h"
#include "image/texture_loader.h"
#include "platform/console.h"
#include "scene/scene_io.h"

namespace {

const char kCameraName[] = "Camera01";

// Texture names are entry names and compare as the archive compares them.
bool sameNameIgnoringCase(const char* a, const char* b) { return sameEntryName(a, b); }

// Copies at most the field's 63 characters and always terminates.
void copyTextureName(char (&destination)[64], const char* source) {
  std::size_t length = 0;
  while (length < sizeof destination - 1 && source[length]) ++length;
  std::memcpy(destination, source, length);
  destination[length] = 0;
}

// The loader uploads nothing for a missing entry or an image it cannot
// decode; such a texture gets one white texel instead of staying incomplete.
void fillEmptyTexture(unsigned int texture) {
  GLint width = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  if (width > 0) return;
  static const std::uint8_t white[4] = {255, 255, 255, 255};
  TextureLoader::upload(white, 1, 1, texture, GL_RGB, GL_REPEAT);
}

}  // namespace

PreparedScene prepareScene(const std::uint8_t* bytes, std::uint32_t size) {
  PreparedScene prepared;
  prepared.bytes = bytes;
  prepared.size = size;
  if (bytes) prepared.file = readSceneFromMemory(bytes, size, &prepared.refusal);
  return prepared;
}

void releasePreparedScene(PreparedScene& prepared) {
  if (prepared.file) lib3ds_file_free(prepared.file);
  prepared.file = nullptr;
  prepared.bytes = nullptr;
}

bool Scene::load(const char* entryName, Archive* archive, PreparedScene* prepared) {
  entryBytes = archive->extract(entryName);
  // The size is asked only for an entry that exists, so a missing entry is
  // reported once.
  std::uint32_t size = entryBytes ? archive->entrySize(entryName) : 0;
  std::string refusal;
  if (entryBytes && prepared && prepared->bytes == entryBytes && prepared->size == size) {
    file = prepared->file;
    refusal = prepared->refusal;
    prepared->file = nullptr;
    prepared->bytes = nullptr;
  } else {
    file = entryBytes ? readSceneFromMemory(entryBytes, size, &refusal) : nullptr;
  }
  if (!refusal.empty()) consolePrint("Scena %s odrzucona: %s.\n", entryName, refusal.c_str());
  frameCount = file ? file->frames : kDefaultFrameCount;
  cameraName = kCameraName;
  loadMaterialTextures(archive);
  compileLists();
  readTimeline();
  std::free(entryBytes);
  entryBytes = nullptr;
  return true;
}

bool Scene::loadMaterialTextures(Archive* archive) {
  if (!file) return true;
  TextureLoader loader;
  int slot = 0;
  for (Lib3dsMaterial* material = file->materials; material && slot < kMaterialSlotCount;
       material = material->next, ++slot) {
    const char* name = material->texture1_map.name;
    consolePrint("Laduje teksture : %s\n", name);
    consolePrint("Transparency: %f\n", double(material->transparency));
    MaterialTextureSlot& target = materialSlots[slot];
    glGenTextures(1, &target.texture);
    target.textureLoaded = loader.load(name, archive, target.texture, GL_REPEAT, false, 0, 0, 0);
    fillEmptyTexture(target.texture);
    copyTextureName(target.textureName, name);
  }
  return true;
}

void Scene::useDepthAndCulling() {
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
}

bool Scene::hasView() const {
  return lib3ds_file_node_by_name(file, cameraName, LIB3DS_CAMERA_NODE) &&
         lib3ds_file_node_by_name(file, cameraName, LIB3DS_TARGET_NODE);
}

// What the first draw did before its picture, without the picture: its
// state, the lists of the nodes it would draw (the set-up draws nothing
// that no frame shows: executing the lists at load took llvmpipe's time to
// build fixed-function state no frame uses) and the pose at frame 0.
void Scene::compileLists() {
  useDepthAndCulling();
  if (!file || !hasView()) return;
  for (Lib3dsNode* node = file->nodes; node; node = node->next) compileNodeLists(node);
  lib3ds_file_eval(file, 0.0f);
}

void Scene::compileNodeLists(Lib3dsNode* node) {
  for (Lib3dsNode* child = node->childs; child; child = child->next) compileNodeLists(child);
  if (node->type != LIB3DS_OBJECT_NODE || std::strcmp(node->name, kDummyNodeName) == 0) return;
  if (node->user.d != 0) return;
  // Without a mesh the lookup is tried again at the next draw, as drawNode does.
  Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, node->name);
  if (mesh) node->user.d = compileMeshList(mesh);
}

void Scene::draw(float frame) {
  useDepthAndCulling();
  if (!file) return;

  Lib3dsNode* camera = lib3ds_file_node_by_name(file, cameraName, LIB3DS_CAMERA_NODE);
  Lib3dsNode* target = lib3ds_file_node_by_name(file, cameraName, LIB3DS_TARGET_NODE);
  if (!camera || !target) return;

  glLoadIdentity();
  glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
  setLights();

  Lib3dsMatrix view;
  lib3ds_matrix_camera(view, camera->data.camera.pos, target->data.target.pos,
                       camera->data.camera.roll);
  glMultMatrixf(&view[0][0]);

  for (Lib3dsNode* node = file->nodes; node; node = node->next) drawNode(node);

  lib3ds_file_eval(file, frame);
}

void Scene::readTimeline() {
  cutFrames.clear();
  seamlessLoop = false;
  if (!file) return;
  Lib3dsNode* camera = lib3ds_file_node_by_name(file, cameraName, LIB3DS_CAMERA_NODE);
  Lib3dsNode* target = lib3ds_file_node_by_name(file, cameraName, LIB3DS_TARGET_NODE);
  if (!camera || !target) return;
  for (const Lib3dsLin3Track* track : {&camera->data.camera.pos_track, &target->data.target.pos_track})
    for (const Lib3dsLin3Key* key = track->keyL; key && key->next; key = key->next)
      if (key->next->tcb.frame == key->tcb.frame + 1 && key->tcb.frame >= 0 && key->tcb.frame <= frameCount)
        cutFrames.push_back(key->tcb.frame);
  std::sort(cutFrames.begin(), cutFrames.end());
  cutFrames.erase(std::unique(cutFrames.begin(), cutFrames.end()), cutFrames.end());

  // Where the camera and target stand at the loop's last frame and at 0; the
  // scene is left evaluated at 0, as the first draw left it.
  auto sameAsAtZero = [&](const Lib3dsVector atEnd, const Lib3dsVector atZero) {
    for (int i = 0; i < 3; ++i)
      if (!(std::fabs(atEnd[i] - atZero[i]) <= 1e-3f * (1.0f + std::fabs(atZero[i])))) return false;
    return true;
  };
  lib3ds_file_eval(file, float(frameCount));
  Lib3dsVector cameraEnd, targetEnd;
  std::memcpy(cameraEnd, camera->data.camera.pos, sizeof cameraEnd);
  std::memcpy(targetEnd, target->data.target.pos, sizeof targetEnd);
  lib3ds_file_eval(file, 0.0f);
  seamlessLoop = frameCount >= 1 && sameAsAtZero(cameraEnd, camera->data.camera.pos) &&
                 sameAsAtZero(targetEnd, target->data.target.pos);
}

void Scene::evaluate(float frame) {
  if (file) lib3ds_file_eval(file, frame);
}

// Only a spot light moves on to the next OpenGL light; a light that is not a
// spot light is overwritten by the next light of the list.
void Scene::setLights() {
  if (lightsAvailable == 0) {
    GLint available = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &available);
    lightsAvailable = available;
  }
  GLenum current = GL_LIGHT0;
  for (Lib3dsLight* light = file->lights; light; light = light->next) {
    if (current >= GLenum(GL_LIGHT0 + lightsAvailable)) break;
    glEnable(current);
    const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat colour[4] = {light->color[0], light->color[1], light->color[2], 1.0f};
    const GLfloat position[4] = {light->position[0], light->position[1], light->position[2],
                                 1.0f};
    glLightfv(current, GL_AMBIENT, ambient);
    glLightfv(current, GL_DIFFUSE, colour);
    glLightfv(current, GL_SPECULAR, colour);
    glLightfv(current, GL_POSITION, position);
    if (light->spot_light) {
      const GLfloat direction[3] = {light->spot[0] - light->position[0],
                                    light->spot[1] - light->position[1],
                                    light->spot[2] - light->position[2]};
      glLightfv(current, GL_SPOT_DIRECTION, direction);
      ++current;
    }
  }
}

// Records the state a face is drawn with: its material's texture (every
// matching slot binds, so the last match stays in force), wire mode and
// colour with alpha 1 - transparency; a face without a known material is
// drawn untextured, filled and white.
void Scene::recordFaceState(const Lib3dsFace* face) {
  Lib3dsMaterial* material =
      face->material[0] ? lib3ds_file_material_by_name(file, const_cast<char*>(face->material))
                        : nullptr;
  if (material) {
    for (const MaterialTextureSlot& slot : materialSlots) {
      if (slot.texture != 0 &&
          sameNameIgnoringCase(slot.textureName, material->texture1_map.name)) {
        glBindTexture(GL_TEXTURE_2D, slot.texture);
      }
    }
    if (material->use_wire) {
      glPolygonMode(material->two_sided ? GL_FRONT_AND_BACK : GL_FRONT, GL_LINE);
      glLineWidth(material->wire_size);
    }
    glColor4f(material->diffuse[0], material->diffuse[1], material->diffuse[2],
              1.0f - material->transparency);
  } else {
    glBindTexture(GL_TEXTURE_2D, 0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  }
}

void Scene::drawNode(Lib3dsNode* node) {
  for (Lib3dsNode* child = node->childs; child; child = child->next) drawNode(child);

  if (node->type != LIB3DS_OBJECT_NODE) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    return;
  }
  if (std::strcmp(node->name, kDummyNodeName) == 0) return;

  if (node->user.d == 0) {
    Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, node->name);
    // Without a mesh the lookup is tried again on the next draw.
    if (!mesh) return;
    node->user.d = compileMeshList(mesh);
    if (node->user.d == 0) {
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      return;
    }
  }

  glPushMatrix();
  glMultMatrixf(&node->matrix[0][0]);
  glTranslatef(-node->data.object.pivot[0], -node->data.object.pivot[1],
               -node->data.object.pivot[2]);
  glCallList(node->user.d);
  glPopMatrix();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

unsigned int Scene::compileMeshList(Lib3dsMesh* mesh) {
  // A loaded scene has passed this check; a file set by other means might not.
  if (!meshIsSafe(mesh)) return 0;

  // Three normals of three floats per face; faces is at most 2^32 - 1.
  std::uint64_t normalBytes = std::uint64_t(mesh->faces) * 3 * sizeof(Lib3dsVector);
  if (normalBytes > SIZE_MAX) return 0;
  Lib3dsVector* normals =
      static_cast<Lib3dsVector*>(std::malloc(normalBytes ? std::size_t(normalBytes) : 1));
  if (!normals) return 0;

  GLuint list = glGenLists(1);
  if (list != 0) {
    glNewList(list, GL_COMPILE);

    // The list maps the mesh's stored coordinates back to the node's frame.
    Lib3dsMatrix inverse;
    lib3ds_matrix_copy(inverse, mesh->matrix);
    lib3ds_matrix_inv(inverse);
    glMultMatrixf(&inverse[0][0]);

    lib3ds_mesh_calculate_normals(mesh, normals);

    // Consecutive faces of one material record the same state, so they
    // share one glBegin/glEnd: every triangle keeps its vertices, order and
    // state, and Mesa replays the list as a few large draws instead of one
    // per triangle.
    const char* runMaterial = nullptr;
    for (std::uint32_t f = 0; f < mesh->faces; ++f) {
      Lib3dsFace* face = &mesh->faceL[f];
      if (!runMaterial || std::strcmp(runMaterial, face->material) != 0) {
        if (runMaterial) glEnd();
        runMaterial = face->material;
        recordFaceState(face);
        glBegin(GL_TRIANGLES);
      }
      for (int corner = 0; corner < 3; ++corner) {
        unsigned index = face->points[corner];
        glNormal3fv(normals[3 * f + corner]);
        if (mesh->texels) {
          glTexCoord2fv(mesh->texelL[index]);
        } else {
          glTexCoord2f(0.0f, 0.0f);
        }
        glVertex3fv(mesh->pointL[index].pos);
      }
    }
    if (runMaterial) glEnd();
    glEndList();
  }
  std::free(normals);
  return list;
}
