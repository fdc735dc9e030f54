// Small vector and quaternion helpers for the scene generator.
#pragma once

#include <cmath>

constexpr float kPi = 3.14159265358979f;

struct Vec3 {
  float x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a) {
  float l = length(a);
  // A zero vector comes back unchanged, which avoids dividing by zero, so callers cannot assume
  // unit length.
  return l > 0.0f ? a * (1.0f / l) : a;
}

// Unit quaternion (x, y, z, w).
struct Quat {
  float x, y, z, w;
};

inline Quat axisAngle(Vec3 axis, float angle) {
  Vec3 n = normalize(axis);
  float s = std::sin(angle * 0.5f);
  return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
}

// For unit quaternions the product turns by b first, then by a, so the operand order matters.
inline Quat operator*(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// This is the inverse rotation only while q has unit length.
inline Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

// Axis and angle (0 to pi) of a unit quaternion; the z axis for no rotation.
inline void toAxisAngle(Quat q, Vec3* axis, float* angle) {
  // q and -q are the same rotation, and taking w >= 0 keeps the angle within pi: w = -0.5 would
  // give 240 degrees, w = 0.5 gives 120 about the opposite axis.
  if (q.w < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
  float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  // Near zero rotation the axis is undefined and the divisions by s below would break down.
  if (s < 1e-7f) {
    *axis = {0.0f, 0.0f, 1.0f};
    *angle = 0.0f;
    return;
  }
  *axis = {q.x / s, q.y / s, q.z / s};
  *angle = 2.0f * std::atan2(s, q.w);
}
