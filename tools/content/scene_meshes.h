// The scene's meshes, each made around its own origin with Z up; the nodes
// place them. Sizes are in scene units (the cage is 72 across).
#pragma once

#include <vector>

#include "mesh_builder.h"

// The tiled floor: a disc out to `radius`, its rings wider further out.
MeshBuilder floorMesh(float radius);
// The concrete pedestal, 22 high, and one marble column, 27 high.
MeshBuilder pedestalMesh();
MeshBuilder columnMesh();
// A wooden band: a torus of tall elliptical section in the xy plane.
MeshBuilder ringMesh(float radius);
// A sphere; `inward` turns its faces inside (the sky dome).
MeshBuilder sphereMesh(const char* material, float radius, int segments, int steps, float repeatU,
                       bool inward = false);
// Half a sphere, the upper (z >= 0) or the lower one, open at the equator,
// faces out and in: the two halves of the glass orb.
MeshBuilder hemisphereMesh(const char* material, float radius, int segments, int steps, bool upper);
// A (2, 3) torus knot drawn as a tube, about 20 across.
MeshBuilder knotMesh();

// The wire cage: a once-subdivided icosahedron of `radius`, in its twenty
// panels (four triangles each, one per face of the icosahedron), so that
// each can fly out on its own. `centres` receives each panel's centre.
std::vector<MeshBuilder> cagePanels(float radius, std::vector<Vec3>* centres);

// A flat neon band in the xy plane from radius 1 - width/2 to 1 + width/2,
// a little raised at its middle: the shockwave, scaled out from the machine.
MeshBuilder shockwaveMesh(float width);
