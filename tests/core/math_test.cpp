// The renderer's matrices against their closed forms, the projection of points to the screen,
// and the normal matrix taken from world matrices with scale.
#include "core/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/buffers.h"

namespace {

void ExpectMatrixNear(const Matrix& actual, const float (&expected)[4][4], float tolerance) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual.m[r][c], expected[r][c], tolerance) << "row " << r << " column " << c;
        }
    }
}

}  // namespace

TEST(RenderMath, LookAtFromMinusOneZIsIdentityMovedOneForward) {
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}};
    ExpectMatrixNear(MatrixLookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0}), expected, 1e-6f);
    ExpectMatrixNear(MatrixLookToLH({0, 0, -1}, {0, 0, 1}, {0, 1, 0}), expected, 1e-6f);
}

TEST(RenderMath, LookAtKeepsLeftHandedAxes) {
    // Looking along +x from the origin: world +x is view depth, world +z is view left (-x).
    const Matrix view = MatrixLookAtLH({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const Float4 ahead = Vector4Transform({1, 0, 0, 1}, view);
    const Float4 side = Vector4Transform({0, 0, 1, 1}, view);
    EXPECT_NEAR(ahead.z, 1, 1e-6f);
    EXPECT_NEAR(side.x, -1, 1e-6f);
}

TEST(RenderMath, PerspectiveMatchesClosedForm) {
    const float fov = kPi / 4, aspect = 1280.0f / 720.0f, n = 0.001f, f = 10000.0f;
    const float c = std::cos(fov / 2) / std::sin(fov / 2);
    const float expected[4][4] = {
        {c / aspect, 0, 0, 0}, {0, c, 0, 0}, {0, 0, f / (f - n), 1}, {0, 0, -n * f / (f - n), 0}};
    ExpectMatrixNear(MatrixPerspectiveFovLH(fov, aspect, n, f), expected, 1e-5f);
}

TEST(RenderMath, OrthographicMatchesClosedForm) {
    const float n = 0.001f, f = 10000.0f;
    const float expected[4][4] = {
        {2.0f / 1280, 0, 0, 0}, {0, 2.0f / 720, 0, 0}, {0, 0, 1 / (f - n), 0}, {0, 0, -n / (f - n), 1}};
    ExpectMatrixNear(MatrixOrthographicLH(1280, 720, n, f), expected, 1e-9f);
}

TEST(RenderMath, MultiplyAppliesLeftMatrixFirst) {
    // Scale then move: (1, 0, 0) -> (2, 0, 0) -> (2, 5, 0).
    const Matrix m = MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(0, 5, 0));
    const Float4 p = Vector4Transform({1, 0, 0, 1}, m);
    EXPECT_FLOAT_EQ(p.x, 2);
    EXPECT_FLOAT_EQ(p.y, 5);
}

// Pictures and replays depend on the exact floats: every element of the product is the four
// products added from zero in the order k = 0..3, as written out here. The rows make the order
// show: 1e8 - 1e8 + 1 is 1 in floats, 1 - 1e8 + 1e8 is 0.
TEST(RenderMath, MultiplyAddsEachElementsProductsInOrder) {
    Matrix a, b;
    const float row[4] = {1e8f, -1e8f, 1.0f, 0.5f};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a.m[r][c] = row[(c + 4 - r) % 4];
            b.m[r][c] = static_cast<float>(c + 1);
        }
    }
    const Matrix product = MatrixMultiply(a, b);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
            EXPECT_EQ(product.m[r][c], sum) << r << ", " << c;
        }
    }
}

class WorldToScreenTest : public ::testing::Test {
protected:
    Matrix viewProjection =
        MatrixMultiply(MatrixLookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0}),
                       MatrixPerspectiveFovLH(kPi / 4, 1280.0f / 720.0f, 0.001f, 10000.0f));
};

TEST_F(WorldToScreenTest, LookedAtPointIsCentredJustUnderOneDeep) {
    const Float3 s = WorldToScreen(viewProjection, {0, 0, 0}, 1280, 720);
    EXPECT_NEAR(s.x, 0, 1e-4f);
    EXPECT_NEAR(s.y, 0, 1e-4f);
    EXPECT_NEAR(s.z, 0.999f, 1e-4f);
}

TEST_F(WorldToScreenTest, PointBehindTheCameraHasNegativeDepth) {
    EXPECT_LT(WorldToScreen(viewProjection, {0, 0, -3}, 1280, 720).z, 0);
}

TEST_F(WorldToScreenTest, GridMarkerLandsUpAndRightBeyondTheTopEdge) {
    // (1, 1, 1) is 2 deep: about 435 pixels right of and above the centre (y grows downwards).
    const Float3 s = WorldToScreen(viewProjection, {1, 1, 1}, 1280, 720);
    EXPECT_NEAR(s.x, 435, 1.0f);
    EXPECT_NEAR(s.y, -435, 1.0f);
    EXPECT_GT(-s.y, 360);
}

TEST(NormalMatrix, UniformScaleLeavesOnlyTheRotation) {
    const float angle = 0.7f;
    Matrix rotation;
    rotation.m[0][0] = std::cos(angle);
    rotation.m[0][2] = -std::sin(angle);
    rotation.m[2][0] = std::sin(angle);
    rotation.m[2][2] = std::cos(angle);
    const Matrix world =
        MatrixMultiply(MatrixMultiply(MatrixScaling(2, 2, 2), rotation), MatrixTranslation(3, 4, 5));
    const Matrix normal = NormalMatrixOf(world);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(normal.m[r][c], rotation.m[r][c], 1e-5f);
    }
    EXPECT_FLOAT_EQ(normal.m[3][0], 0);
    EXPECT_FLOAT_EQ(normal.m[3][3], 1);
}

// A world matrix that only moves takes a shortcut to the identity: the same matrix, to the bit,
// as the decomposition gives.
TEST(NormalMatrix, AMoveAloneGivesExactlyTheIdentity) {
    const Matrix moved = MatrixTranslation(3, -4, 5);
    Float3 scale, translation;
    Float4 rotation;
    ASSERT_TRUE(MatrixDecompose(&scale, &rotation, &translation, moved));
    const Matrix decomposed = MatrixRotationQuaternion(rotation), identity = MatrixIdentity();
    const Matrix normal = NormalMatrixOf(moved);
    EXPECT_EQ(std::memcmp(&decomposed, &identity, sizeof(Matrix)), 0);
    EXPECT_EQ(std::memcmp(&normal, &identity, sizeof(Matrix)), 0);
}

TEST(NormalMatrix, ZeroAxisIsRebuiltIntoARotation) {
    const Matrix normal = NormalMatrixOf(MatrixScaling(1, 0, 3));
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ExpectMatrixNear(normal, identity, 1e-5f);
}

TEST(NormalMatrix, MirroredWorldStillGivesAProperRotation) {
    Float3 scale, translation;
    Float4 q;
    ASSERT_TRUE(MatrixDecompose(&scale, &q, &translation, MatrixScaling(-1, 2, 3)));
    const Matrix r = MatrixRotationQuaternion(q);
    const float det = r.m[0][0] * (r.m[1][1] * r.m[2][2] - r.m[1][2] * r.m[2][1]) -
                      r.m[0][1] * (r.m[1][0] * r.m[2][2] - r.m[1][2] * r.m[2][0]) +
                      r.m[0][2] * (r.m[1][0] * r.m[2][1] - r.m[1][1] * r.m[2][0]);
    EXPECT_NEAR(det, 1, 1e-5f);
    // The flip lands on the largest axis (z), whose scale turns negative.
    EXPECT_FLOAT_EQ(scale.x, 1);
    EXPECT_FLOAT_EQ(scale.z, -3);
}

TEST(NormalMatrix, QuaternionRoundTripKeepsTheRotation) {
    const Float4 cases[] = {
        {0, 0, 0, 1}, {0, 1, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.2f, -0.4f, 0.1f, 0.8888194f}};
    for (const Float4& q : cases) {
        const Matrix m = MatrixRotationQuaternion(q);
        const Matrix back = MatrixRotationQuaternion(QuaternionRotationMatrix(m));
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.m[r][c], m.m[r][c], 1e-5f);
        }
    }
}

TEST(NormalMatrix, ShearFallsBackToUnturnedNormals) {
    Matrix shear;
    shear.m[1][0] = 1;  // y leans into x
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ExpectMatrixNear(NormalMatrixOf(shear), identity, 0);
}
