/*
 * Looks a material up by exact name, scanning the table's rows.
 */
#include "content_registry.h"

#include <cstring>

const MaterialRow* findMaterial(const char* name) {
  for (const MaterialRow& row : kMaterials)
    if (std::strcmp(row.material, name) == 0) return &row;
  return nullptr;
}
