#pragma once

#include <cmath>

namespace mistvale {

// Small single-precision vectors, laid out like the shading language's vec2, vec3 and vec4.
// Everything here is a plain value: no allocation, and every operation that needs no square
// root is constexpr so that tables of points and colours can be built at compile time.
struct Float2 {
  float x = 0;
  float y = 0;

  friend constexpr bool operator==(const Float2&, const Float2&) = default;

  constexpr Float2& operator+=(Float2 other) {
    x += other.x;
    y += other.y;
    return *this;
  }
  constexpr Float2& operator-=(Float2 other) {
    x -= other.x;
    y -= other.y;
    return *this;
  }
  constexpr Float2& operator*=(float scale) {
    x *= scale;
    y *= scale;
    return *this;
  }
};

struct Float3 {
  float x = 0;
  float y = 0;
  float z = 0;

  friend constexpr bool operator==(const Float3&, const Float3&) = default;

  constexpr Float3& operator+=(Float3 other) {
    x += other.x;
    y += other.y;
    z += other.z;
    return *this;
  }
  constexpr Float3& operator-=(Float3 other) {
    x -= other.x;
    y -= other.y;
    z -= other.z;
    return *this;
  }
  constexpr Float3& operator*=(float scale) {
    x *= scale;
    y *= scale;
    z *= scale;
    return *this;
  }
};

struct Float4 {
  float x = 0;
  float y = 0;
  float z = 0;
  float w = 0;

  friend constexpr bool operator==(const Float4&, const Float4&) = default;

  constexpr Float4& operator+=(Float4 other) {
    x += other.x;
    y += other.y;
    z += other.z;
    w += other.w;
    return *this;
  }
  constexpr Float4& operator-=(Float4 other) {
    x -= other.x;
    y -= other.y;
    z -= other.z;
    w -= other.w;
    return *this;
  }
  constexpr Float4& operator*=(float scale) {
    x *= scale;
    y *= scale;
    z *= scale;
    w *= scale;
    return *this;
  }

  // The first three components, for colours whose alpha is handled apart.
  constexpr Float3 rgb() const { return {x, y, z}; }
};

// A colour from its RGB part and an alpha.
constexpr Float4 withAlpha(Float3 rgb, float alpha) {
  return {rgb.x, rgb.y, rgb.z, alpha};
}

// Component-wise arithmetic, as in the shading language.

constexpr Float2 operator+(Float2 a, Float2 b) {
  return a += b;
}
constexpr Float2 operator-(Float2 a, Float2 b) {
  return a -= b;
}
constexpr Float2 operator-(Float2 a) {
  return {-a.x, -a.y};
}
constexpr Float2 operator*(Float2 a, float s) {
  return a *= s;
}
constexpr Float2 operator*(float s, Float2 a) {
  return a *= s;
}
constexpr Float2 operator*(Float2 a, Float2 b) {
  return {a.x * b.x, a.y * b.y};
}
constexpr Float2 operator/(Float2 a, float s) {
  return {a.x / s, a.y / s};
}

constexpr Float3 operator+(Float3 a, Float3 b) {
  return a += b;
}
constexpr Float3 operator-(Float3 a, Float3 b) {
  return a -= b;
}
constexpr Float3 operator-(Float3 a) {
  return {-a.x, -a.y, -a.z};
}
constexpr Float3 operator*(Float3 a, float s) {
  return a *= s;
}
constexpr Float3 operator*(float s, Float3 a) {
  return a *= s;
}
constexpr Float3 operator*(Float3 a, Float3 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
constexpr Float3 operator/(Float3 a, float s) {
  return {a.x / s, a.y / s, a.z / s};
}

constexpr Float4 operator+(Float4 a, Float4 b) {
  return a += b;
}
constexpr Float4 operator-(Float4 a, Float4 b) {
  return a -= b;
}
constexpr Float4 operator-(Float4 a) {
  return {-a.x, -a.y, -a.z, -a.w};
}
constexpr Float4 operator*(Float4 a, float s) {
  return a *= s;
}
constexpr Float4 operator*(float s, Float4 a) {
  return a *= s;
}
constexpr Float4 operator*(Float4 a, Float4 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
constexpr Float4 operator/(Float4 a, float s) {
  return {a.x / s, a.y / s, a.z / s, a.w / s};
}

constexpr float dot(Float2 a, Float2 b) {
  return a.x * b.x + a.y * b.y;
}
constexpr float dot(Float3 a, Float3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr float dot(Float4 a, Float4 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

constexpr float lengthSquared(Float2 a) {
  return dot(a, a);
}
constexpr float lengthSquared(Float3 a) {
  return dot(a, a);
}

inline float length(Float2 a) {
  return std::sqrt(lengthSquared(a));
}
inline float length(Float3 a) {
  return std::sqrt(lengthSquared(a));
}

inline float distance(Float2 a, Float2 b) {
  return length(b - a);
}

// The unit vector along `a`, or (0, 0) when `a` is too short to have a direction.
inline Float2 normalizedOrZero(Float2 a) {
  const float len = length(a);
  return len > 1.0e-6f ? a / len : Float2{};
}

// The vector turned a quarter turn: with screen-local y pointing down, (x, y) → (−y, x) is
// a quarter turn clockwise on screen.
constexpr Float2 perpendicular(Float2 a) {
  return {-a.y, a.x};
}

// Linear interpolation: `a` at t = 0, `b` at t = 1, extrapolating outside.
constexpr float lerp(float a, float b, float t) {
  return a + (b - a) * t;
}
constexpr Float2 lerp(Float2 a, Float2 b, float t) {
  return a + (b - a) * t;
}
constexpr Float3 lerp(Float3 a, Float3 b, float t) {
  return a + (b - a) * t;
}
constexpr Float4 lerp(Float4 a, Float4 b, float t) {
  return a + (b - a) * t;
}

// Clamps `value` to lo…hi. Unlike std::clamp it has no precondition on lo <= hi and maps a
// NaN to `lo`, so a corrupt value never travels further as NaN.
constexpr float clampTo(float value, float lo, float hi) {
  if (!(value >= lo)) return lo;
  if (value > hi) return hi;
  return value;
}

constexpr float clamp01(float value) {
  return clampTo(value, 0.0f, 1.0f);
}

// Hermite smoothing between two edges, as the shading language's smoothstep.
constexpr float smoothstep(float edge0, float edge1, float x) {
  const float t = clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace mistvale
