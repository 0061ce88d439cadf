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
