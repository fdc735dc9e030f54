/*
 * Lets lib3ds parse a scene held in memory. Its callbacks share one MemoryIo, whose position moves
 * with seeks and reads and whose failed flag stays set once raised. readSceneFromMemory checks the
 * raw bytes, has lib3ds parse them, then checks the result, freeing the file if a later step
 * fails.
 */
#include <cstdint>
#include <cstring>

#include <lib3ds/file.h>
#include <lib3ds/io.h>

#include "scene/scene_io.h"

Lib3dsBool memoryError(void* self) {
  return static_cast<MemoryIo*>(self)->failed ? LIB3DS_TRUE : LIB3DS_FALSE;
}

long memorySeek(void* self, long offset, Lib3dsIoSeek origin) {
  MemoryIo* io = static_cast<MemoryIo*>(self);
  // 64 bits keep position plus offset from overflowing where long has 32.
  std::int64_t target;
  switch (origin) {
    case LIB3DS_SEEK_SET:
      target = offset;
      break;
    case LIB3DS_SEEK_CUR:
      target = std::int64_t(io->position) + offset;
      break;
    case LIB3DS_SEEK_END:
      target = std::int64_t(io->size) + offset;
      break;
    default:
      return 0;
  }
  // The end itself is valid: with size 10, seeking to 10 succeeds, 11 fails.
  if (target < 0 || target > io->size) {
    io->failed = true;
    return 0;
  }
  io->position = std::int32_t(target);
  return 1;
}

long memoryTell(void* self) {
  return static_cast<MemoryIo*>(self)->position;
}

std::size_t memoryRead(void* self, void* buffer, std::size_t count) {
  MemoryIo* io = static_cast<MemoryIo*>(self);
  // Cannot wrap, since position never passes size.
  std::size_t left = std::size_t(io->size - io->position);
  std::size_t copied = count < left ? count : left;
  if (copied) std::memcpy(buffer, io->data + io->position, copied);
  // With 3 bytes left, a read of 8 zeroes the last 5 and returns 3.
  if (copied < count) {
    std::memset(static_cast<std::uint8_t*>(buffer) + copied, 0, count - copied);
    io->failed = true;
  }
  io->position += std::int32_t(copied);
  return copied;
}

Lib3dsFile* readSceneFromMemory(const std::uint8_t* bytes, std::uint32_t size, std::string* why) {
  if (why) why->clear();
  if (!validateSceneBytes(bytes, size, why)) return nullptr;

  MemoryIo state;
  state.size = std::int32_t(size);
  state.data = bytes;

  Lib3dsFile* file = lib3ds_file_new();
  if (!file) return nullptr;
  Lib3dsIo* io = lib3ds_io_new(&state, memoryError, memorySeek, memoryTell, memoryRead, nullptr);
  if (!io) {
    lib3ds_file_free(file);
    return nullptr;
  }
  bool read = lib3ds_file_read(file, io);
  // Freed before the result is tested, so both outcomes release it.
  lib3ds_io_free(io);
  if (!read) {
    lib3ds_file_free(file);
    return nullptr;
  }
  if (!sceneIsSafeToPlay(file, why)) {
    lib3ds_file_free(file);
    return nullptr;
  }
  return file;
}
