// Matrix helpers of the renderer. The projections and views come from GLM; since GLM keeps
// columns and multiplies column vectors, its matrix has the same memory as our transposed one.
#include "core/math.h"

#include <cmath>
#include <cstring>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

namespace {

// Four floats in one register: a matrix row, or a row vector's four columns.
typedef float Lanes __attribute__((vector_size(16)));

// GLM's column-major matrix of a column-vector transform is byte for byte our row-major matrix
// of the same transform on row vectors.
Matrix FromGlm(const glm::mat4& source) {
    Matrix result;
    static_assert(sizeof(result.m) == sizeof(glm::mat4));
    std::memcpy(result.m, &source[0][0], sizeof(result.m));
    return result;
}

glm::vec3 ToGlm(Float3 v) {
    return {v.x, v.y, v.z};
}

float Length3(const float* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Scales a 3-vector to unit length; a zero vector stays zero.
void Normalise3(float* v) {
    const float length = Length3(v);
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

// out = a x b; out may be a or b.
void Cross3(float* out, const float* a, const float* b) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Orders three values from largest (first) to smallest (last), ties keeping the later axis
// first where the decomposition has always done so.
void RankAxes(int* first, int* second, int* third, float x, float y, float z) {
    if (x < y) {
        if (y < z) {
            *first = 2, *second = 1, *third = 0;
        } else {
            *first = 1;
            if (x < z) {
                *second = 2, *third = 0;
            } else {
                *second = 0, *third = 2;
            }
        }
    } else {
        if (x < z) {
            *first = 2, *second = 0, *third = 1;
        } else {
            *first = 0;
            if (y < z) {
                *second = 2, *third = 1;
            } else {
                *second = 1, *third = 2;
            }
        }
    }
}

constexpr float kDecomposeEpsilon = 0.0001f;

}  // namespace

// The identity matrix.
Matrix MatrixIdentity() {
    return Matrix{};
}

// Product of two matrices in row-vector order.
// Each row of the result is a sum of b's rows scaled by the row of a, four lanes at a time. Every
// element still adds its four products in the order of the textbook sum, from zero, so the
// results are the same to the bit.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
    Lanes rows[4];
    std::memcpy(rows, b.m, sizeof(rows));
    const Lanes zero = {0, 0, 0, 0};
    Matrix result;
    for (int row = 0; row < 4; ++row) {
        // Written out so the sum stays in a register; added from zero in the order k = 0..3.
        const float* in = a.m[row];
        const Lanes sum = zero + in[0] * rows[0] + in[1] * rows[1] + in[2] * rows[2] + in[3] * rows[3];
        std::memcpy(result.m[row], &sum, sizeof(sum));
    }
    return result;
}

// Rows become columns.
Matrix MatrixTranspose(const Matrix& m) {
    Matrix result;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) result.m[row][column] = m.m[column][row];
    }
    return result;
}

// Translation in the fourth row.
Matrix MatrixTranslation(float x, float y, float z) {
    Matrix result;
    result.m[3][0] = x;
    result.m[3][1] = y;
    result.m[3][2] = z;
    return result;
}

// Scale along the three axes.
Matrix MatrixScaling(float x, float y, float z) {
    Matrix result;
    result.m[0][0] = x;
    result.m[1][1] = y;
    result.m[2][2] = z;
    return result;
}

// View matrix of an eye looking at a focus point.
Matrix MatrixLookAtLH(Float3 eye, Float3 focus, Float3 up) {
    return FromGlm(glm::lookAtLH(ToGlm(eye), ToGlm(focus), ToGlm(up)));
}

// View matrix of an eye looking along a direction.
Matrix MatrixLookToLH(Float3 eye, Float3 direction, Float3 up) {
    const Float3 focus{eye.x + direction.x, eye.y + direction.y, eye.z + direction.z};
    return MatrixLookAtLH(eye, focus, up);
}

// Perspective projection from a vertical field of view.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ) {
    return FromGlm(glm::perspectiveLH_ZO(fovY, aspect, nearZ, farZ));
}

// Orthographic projection of a view box centred on the axis.
Matrix MatrixOrthographicLH(float width, float height, float nearZ, float farZ) {
    return FromGlm(glm::orthoLH_ZO(-width / 2, width / 2, -height / 2, height / 2, nearZ, farZ));
}

// Rotation matrix of a unit quaternion, for row vectors.
Matrix MatrixRotationQuaternion(Float4 q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix result;
    result.m[0][0] = 1 - 2 * (yy + zz);
    result.m[0][1] = 2 * (xy + wz);
    result.m[0][2] = 2 * (xz - wy);
    result.m[1][0] = 2 * (xy - wz);
    result.m[1][1] = 1 - 2 * (xx + zz);
    result.m[1][2] = 2 * (yz + wx);
    result.m[2][0] = 2 * (xz + wy);
    result.m[2][1] = 2 * (yz - wx);
    result.m[2][2] = 1 - 2 * (xx + yy);
    return result;
}

// Unit quaternion of a rotation matrix (upper 3 x 3 used), taking the largest diagonal term
// as the pivot so the square root never sees a tiny value.
Float4 QuaternionRotationMatrix(const Matrix& r) {
    const float(&m)[4][4] = r.m;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    Float4 q;
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, s / 4};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2;
        q = {s / 4, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] - m[2][1]) / s};
    } else if (m[1][1] > m[2][2]) {
        const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2;
        q = {(m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    } else {
        const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2;
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4, (m[0][1] - m[1][0]) / s};
    }
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// Scale = row lengths; the normalised rows are the rotation. Rows too short to normalise are
// rebuilt from the canonical axes and cross products (largest scale first), and a mirrored
// basis flips its largest axis, so any scale-rotation product yields a proper rotation.
bool MatrixDecompose(Float3* scale, Float4* rotation, Float3* translation, const Matrix& m) {
    static const float kCanonical[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float basis[3][3];
    float scales[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) basis[i][j] = m.m[i][j];
        scales[i] = Length3(basis[i]);
    }
    *translation = {m.m[3][0], m.m[3][1], m.m[3][2]};

    int a, b, c;
    RankAxes(&a, &b, &c, scales[0], scales[1], scales[2]);
    if (scales[a] < kDecomposeEpsilon) std::memcpy(basis[a], kCanonical[a], sizeof(basis[a]));
    Normalise3(basis[a]);
    if (scales[b] < kDecomposeEpsilon) {
        int aa, bb, cc;
        RankAxes(&aa, &bb, &cc, std::fabs(basis[a][0]), std::fabs(basis[a][1]), std::fabs(basis[a][2]));
        Cross3(basis[b], basis[a], kCanonical[cc]);
    }
    Normalise3(basis[b]);
    if (scales[c] < kDecomposeEpsilon) Cross3(basis[c], basis[a], basis[b]);
    Normalise3(basis[c]);

    float determinant = basis[0][0] * (basis[1][1] * basis[2][2] - basis[1][2] * basis[2][1]) -
                        basis[0][1] * (basis[1][0] * basis[2][2] - basis[1][2] * basis[2][0]) +
                        basis[0][2] * (basis[1][0] * basis[2][1] - basis[1][1] * basis[2][0]);
    if (determinant < 0) {
        scales[a] = -scales[a];
        for (float& value : basis[a]) value = -value;
        determinant = -determinant;
    }
    *scale = {scales[0], scales[1], scales[2]};
    *rotation = {0, 0, 0, 1};
    determinant -= 1;
    if (determinant * determinant > kDecomposeEpsilon) return false;

    Matrix rotationMatrix;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) rotationMatrix.m[i][j] = basis[i][j];
    }
    *rotation = QuaternionRotationMatrix(rotationMatrix);
    return true;
}

// Row vector times matrix: the rows scaled and summed four columns at a time, each column's sum
// in the order k = 0..3, as a product of matrices makes it.
Float4 Vector4Transform(Float4 v, const Matrix& m) {
    Lanes rows[4];
    std::memcpy(rows, m.m, sizeof(rows));
    const Lanes zero = {0, 0, 0, 0};
    const Lanes sum = zero + v.x * rows[0] + v.y * rows[1] + v.z * rows[2] + v.w * rows[3];
    return {sum[0], sum[1], sum[2], sum[3]};
}

// Sine and cosine of one angle.
void ScalarSinCos(float* sine, float* cosine, float angle) {
    *sine = std::sin(angle);
    *cosine = std::cos(angle);
}

// The inverse of m; false, with the identity, for a singular or non-finite matrix.
bool MatrixInverse(Matrix* inverse, const Matrix& m) {
    glm::mat4 source;
    std::memcpy(&source[0][0], m.m, sizeof(m.m));
    const float determinant = glm::determinant(source);
    if (!(std::fabs(determinant) > 0) || !std::isfinite(determinant)) {
        *inverse = MatrixIdentity();
        return false;
    }
    *inverse = FromGlm(glm::inverse(source));
    return true;
}
