// Vectors and matrices in the renderer's convention: 4 x 4 floats stored row by row, row
// vectors (p' = p x M), left-handed, world then view then projection. GLM stays behind this
// header: a GLM matrix is the transpose of ours.
#pragma once

struct Float2 {
    float x = 0, y = 0;
};

struct Float3 {
    float x = 0, y = 0, z = 0;
};

struct Float4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct alignas(16) Matrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

Matrix MatrixIdentity();
// a x b: a's transform first, then b's.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
Matrix MatrixTranspose(const Matrix& m);
// The inverse; false (and the identity) for a matrix that has none.
bool MatrixInverse(Matrix* inverse, const Matrix& m);
Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
// Left-handed view matrices; look-to takes a direction instead of a focus point.
Matrix MatrixLookAtLH(Float3 eye, Float3 focus, Float3 up);
Matrix MatrixLookToLH(Float3 eye, Float3 direction, Float3 up);
// Left-handed projections with depth 0 at the near plane and 1 at the far plane.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ);
Matrix MatrixOrthographicLH(float width, float height, float nearZ, float farZ);
// Rotation of a unit quaternion (x, y, z, w) and back.
Matrix MatrixRotationQuaternion(Float4 quaternion);
Float4 QuaternionRotationMatrix(const Matrix& rotation);
// Splits a scale-rotation-translation matrix; false when the rows do not form a rotation
// (a shear, say), in which case the rotation is left as the identity quaternion.
bool MatrixDecompose(Float3* scale, Float4* rotation, Float3* translation, const Matrix& m);
// The row vector v times m.
Float4 Vector4Transform(Float4 v, const Matrix& m);
void ScalarSinCos(float* sine, float* cosine, float angle);

constexpr float kPi = 3.14159265358979f;
