// Small three-component vector helpers of the player and the camera.
#pragma once

#include <cmath>

#include "core/math.h"

inline Float3 Add(Float3 a, Float3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline Float3 Subtract(Float3 a, Float3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Float3 Scale(Float3 v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}

inline float Dot(Float3 a, Float3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float Length(Float3 v) {
    return std::sqrt(Dot(v, v));
}

inline bool IsZero(Float3 v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// The unit vector along v; the zero vector stays zero.
inline Float3 Normalise(Float3 v) {
    const float length = Length(v);
    return length > 0 ? Scale(v, 1.0f / length) : Float3{};
}

// The translation row of a renderer matrix.
inline Float3 MatrixOrigin(const Matrix& m) {
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}
