// Node transforms: a rest matrix split into scaling, rotation and translation and composed back,
// keys sampled at a time (vectors linearly, rotations on the sphere), and the evaluator that gives
// a node's local and global transform at a time of the scene's current stack.
#include <algorithm>
#include <cmath>

#include "platform/fbx.h"
#include "platform/fbx_internal.h"

namespace {

bool IsFinite(double value) {
    return std::isfinite(value);
}

// Matrix of scaling, rotation (unit quaternion x, y, z, w) and translation, applied in that
// order to a row vector.
FbxAMatrix ComposeTransform(const double scaling[3], const double rotation[4], const double translation[3]) {
    double x = rotation[0], y = rotation[1], z = rotation[2], w = rotation[3];
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length > 0 && IsFinite(length)) {
        x /= length, y /= length, z /= length, w /= length;
    } else {
        x = y = z = 0, w = 1;
    }
    const double rows[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
        {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
        {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)},
    };
    FbxAMatrix result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) result.m[r][c] = scaling[r] * rows[r][c];
        result.m[r][3] = 0;
        result.m[3][r] = translation[r];
    }
    result.m[3][3] = 1;
    return result;
}

// Splits a matrix made by ComposeTransform back into its parts. False (parts untouched) when
// the upper 3 x 3 has a zero or non-finite row.
bool SplitTransform(const FbxAMatrix& matrix, double scaling[3], double rotation[4], double translation[3]) {
    double rows[3][3];
    double scale[3];
    for (int r = 0; r < 3; ++r) {
        const double* row = matrix.m[r];
        scale[r] = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        if (!(scale[r] > 0) || !IsFinite(scale[r])) return false;
        for (int c = 0; c < 3; ++c) rows[r][c] = row[c] / scale[r];
    }
    const double determinant = rows[0][0] * (rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1]) -
                               rows[0][1] * (rows[1][0] * rows[2][2] - rows[1][2] * rows[2][0]) +
                               rows[0][2] * (rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]);
    if (determinant < 0) {  // a mirror: carried by the first scale
        scale[0] = -scale[0];
        for (double& value : rows[0]) value = -value;
    }
    // Quaternion of the rotation; c(i, j) is the column-vector form, the transpose of ours.
    auto c = [&rows](int i, int j) { return rows[j][i]; };
    double x, y, z, w;
    const double trace = c(0, 0) + c(1, 1) + c(2, 2);
    if (trace > 0) {
        const double s = 0.5 / std::sqrt(trace + 1);
        w = 0.25 / s, x = (c(2, 1) - c(1, 2)) * s, y = (c(0, 2) - c(2, 0)) * s, z = (c(1, 0) - c(0, 1)) * s;
    } else if (c(0, 0) > c(1, 1) && c(0, 0) > c(2, 2)) {
        const double s = 2 * std::sqrt(std::max(0.0, 1 + c(0, 0) - c(1, 1) - c(2, 2)));
        w = (c(2, 1) - c(1, 2)) / s, x = 0.25 * s, y = (c(0, 1) + c(1, 0)) / s, z = (c(0, 2) + c(2, 0)) / s;
    } else if (c(1, 1) > c(2, 2)) {
        const double s = 2 * std::sqrt(std::max(0.0, 1 + c(1, 1) - c(0, 0) - c(2, 2)));
        w = (c(0, 2) - c(2, 0)) / s, x = (c(0, 1) + c(1, 0)) / s, y = 0.25 * s, z = (c(1, 2) + c(2, 1)) / s;
    } else {
        const double s = 2 * std::sqrt(std::max(0.0, 1 + c(2, 2) - c(0, 0) - c(1, 1)));
        w = (c(1, 0) - c(0, 1)) / s, x = (c(0, 2) + c(2, 0)) / s, y = (c(1, 2) + c(2, 1)) / s, z = 0.25 * s;
    }
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(length > 0) || !IsFinite(length)) return false;
    const double parts[4] = {x / length, y / length, z / length, w / length};
    for (int i = 0; i < 3; ++i) {
        scaling[i] = scale[i];
        translation[i] = matrix.m[3][i];
    }
    std::copy(parts, parts + 4, rotation);
    return true;
}

// The value of a vector list at time t: held before the first and after the last key, linear
// in between.
void SampleVector(const std::vector<FbxVectorKey>& keys, double t, double out[3]) {
    const auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                        [](double time, const FbxVectorKey& key) { return time < key.time; });
    if (after == keys.begin() || after == keys.end()) {
        const FbxVectorKey& key = after == keys.begin() ? keys.front() : keys.back();
        std::copy(key.value, key.value + 3, out);
        return;
    }
    const FbxVectorKey& a = *(after - 1);
    const FbxVectorKey& b = *after;
    const double f = (t - a.time) / (b.time - a.time);
    for (int i = 0; i < 3; ++i) out[i] = a.value[i] + (b.value[i] - a.value[i]) * f;
}

// The rotation of a quaternion list at time t: spherical interpolation on the shorter arc.
void SampleRotation(const std::vector<FbxQuaternionKey>& keys, double t, double out[4]) {
    const auto after =
        std::upper_bound(keys.begin(), keys.end(), t,
                         [](double time, const FbxQuaternionKey& key) { return time < key.time; });
    if (after == keys.begin() || after == keys.end()) {
        const FbxQuaternionKey& key = after == keys.begin() ? keys.front() : keys.back();
        std::copy(key.value, key.value + 4, out);
        return;
    }
    const FbxQuaternionKey& a = *(after - 1);
    const FbxQuaternionKey& b = *after;
    const double f = (t - a.time) / (b.time - a.time);
    double to[4] = {b.value[0], b.value[1], b.value[2], b.value[3]};
    double cosine = a.value[0] * to[0] + a.value[1] * to[1] + a.value[2] * to[2] + a.value[3] * to[3];
    if (cosine < 0) {
        cosine = -cosine;
        for (double& value : to) value = -value;
    }
    double wa = 1 - f, wb = f;
    if (cosine < 0.9999) {  // close rotations fall back to the straight line, which is exact enough
        const double angle = std::acos(std::min(cosine, 1.0));
        const double sine = std::sin(angle);
        wa = std::sin((1 - f) * angle) / sine;
        wb = std::sin(f * angle) / sine;
    }
    for (int i = 0; i < 4; ++i) out[i] = a.value[i] * wa + to[i] * wb;
}

}  // namespace

void FbxNodeSetRestTransform(FbxNode* node, const FbxAMatrix& transform) {
    if (node == nullptr) return;
    node->restTransform = transform;
    const double identityScaling[3] = {1, 1, 1}, identityRotation[4] = {0, 0, 0, 1};
    if (!SplitTransform(transform, node->restScaling, node->restRotation, node->restTranslation)) {
        std::copy(identityScaling, identityScaling + 3, node->restScaling);
        std::copy(identityRotation, identityRotation + 4, node->restRotation);
        for (int i = 0; i < 3; ++i) node->restTranslation[i] = transform.m[3][i];
    }
}

FbxAnimEvaluator* FbxSceneGetAnimationEvaluator(FbxScene* scene) {
    return scene != nullptr ? &scene->evaluator : nullptr;
}

FbxAMatrix FbxAnimEvaluatorGetNodeLocalTransform(const FbxAnimEvaluator* evaluator, const FbxNode* node,
                                                 FbxTime time) {
    if (node == nullptr) return FbxAMatrix{};
    const FbxScene* scene = evaluator != nullptr ? evaluator->scene : nullptr;
    if (!FbxSceneOwnsNode(scene, node)) return node->restTransform;
    const FbxAnimChannel* channel =
        FbxAnimStackFindChannel(FbxSceneGetCurrentAnimationStack(scene), node->index);
    if (channel == nullptr) return node->restTransform;
    const double t = IsFinite(time.seconds) ? time.seconds : 0.0;
    double scaling[3], rotation[4], translation[3];
    std::copy(node->restScaling, node->restScaling + 3, scaling);
    std::copy(node->restRotation, node->restRotation + 4, rotation);
    std::copy(node->restTranslation, node->restTranslation + 3, translation);
    if (!channel->scaling.empty()) SampleVector(channel->scaling, t, scaling);
    if (!channel->rotation.empty()) SampleRotation(channel->rotation, t, rotation);
    if (!channel->translation.empty()) SampleVector(channel->translation, t, translation);
    return ComposeTransform(scaling, rotation, translation);
}

FbxAMatrix FbxAnimEvaluatorGetNodeGlobalTransform(const FbxAnimEvaluator* evaluator, const FbxNode* node,
                                                  FbxTime time) {
    FbxAMatrix global = FbxAnimEvaluatorGetNodeLocalTransform(evaluator, node, time);
    // Bounded walk: a hand-made tree with a loop in it still ends.
    int32_t steps = 0;
    for (const FbxNode* up = node != nullptr ? node->parent : nullptr;
         up != nullptr && steps <= kFbxMaxNodeDepth; up = up->parent, ++steps) {
        global = FbxAMatrixMultiply(global, FbxAnimEvaluatorGetNodeLocalTransform(evaluator, up, time));
    }
    return global;
}

FbxAMatrix FbxAMatrixMultiply(const FbxAMatrix& a, const FbxAMatrix& b) {
    FbxAMatrix result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
            result.m[r][c] = sum;
        }
    }
    return result;
}
