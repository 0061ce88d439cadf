// The wolf as the engine reads it, through Assimp directly: the first mesh node below the root
// with its corners merged by bit-identical position, fanned into triangles and given smooth,
// angle-weighted normals; the node tree with rest transforms; one clip per animation; and the
// first root bone's tree for the skeleton view.
#include <assimp/config.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "reference.h"

namespace reference {

namespace {

// Compared in ReadMesh with the number of merged points, not of polygon corners: a cube counts as
// 8 points, although its faces have 24 corners.
constexpr size_t kMaxModelVertices = 2018;  // the engine leaves a larger mesh undrawn
constexpr double kDefaultTicksPerSecond = 25.0;

using Matrix64 = double[4][4];

// Matrices here act on row vectors, so a * b applies a first and then b; a child's local transform
// goes on the left and its parent's on the right.
void Multiply64(const Matrix64& a, const Matrix64& b, Matrix64& out) {
    // The product is built in a temporary because out may be one of the operands: EvaluateBones
    // passes the same matrix as a and out, and writing in place would overwrite entries still to
    // be read.
    Matrix64 result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[r][k] * b[k][c];
            result[r][c] = sum;
        }
    }
    std::memcpy(out, result, sizeof(result));
}

// Scaling, then the rotation of the unit quaternion (x, y, z, w), then the translation.
void Compose(const double s[3], const double q[4], const double t[3], Matrix64& out) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    // Interpolated quaternions may arrive slightly off unit length, which would add scale to the
    // matrix, so they are normalized here. A zero or non-finite one becomes the identity rotation
    // instead of spreading NaN.
    if (length > 0 && std::isfinite(length)) {
        x /= length, y /= length, z /= length, w /= length;
    } else {
        x = y = z = 0, w = 1;
    }
    // Each row is the image of one axis under the rotation. A quarter turn about z, (0, 0, 0.7071,
    // 0.7071), gives the first row (0, 1, 0), so x turns into y.
    const double rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                               {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                               {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
    for (int r = 0; r < 3; ++r) {
        // Scaling whole rows puts the scale before the rotation for row vectors; scaling columns
        // would apply it afterwards.
        for (int c = 0; c < 3; ++c) out[r][c] = s[r] * rows[r][c];
        out[r][3] = 0;
        out[3][r] = t[r];
    }
    out[3][3] = 1;
}

// The parts of a rest transform, for channels that animate only some of them.
void Split(const Matrix64& m, ModelNode& node) {
    double rows[3][3], scale[3];
    for (int r = 0; r < 3; ++r) {
        // With row vectors the length of each axis row is the scale along that axis, the inverse
        // of how Compose builds the matrix.
        scale[r] = std::sqrt(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2]);
        node.restTranslation[r] = m[3][r];
        // The negated comparison also catches NaN. An axis without a usable length leaves no
        // direction to recover, so scaling falls back to one and rotation to the identity instead
        // of dividing by zero below.
        if (!(scale[r] > 0) || !std::isfinite(scale[r])) {
            const double one[3] = {1, 1, 1}, none[4] = {0, 0, 0, 1};
            std::copy(one, one + 3, node.restScaling);
            std::copy(none, none + 4, node.restRotation);
            return;
        }
        for (int c = 0; c < 3; ++c) rows[r][c] = m[r][c] / scale[r];
    }
    const double determinant = rows[0][0] * (rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1]) -
                               rows[0][1] * (rows[1][0] * rows[2][2] - rows[1][2] * rows[2][0]) +
                               rows[0][2] * (rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]);
    // A quaternion cannot hold a reflection, so a mirrored basis has its first axis negated and
    // the sign moved into that scale. For diag(2, 2, -2) the scale becomes (-2, 2, 2) and the
    // rotation a half turn about y, which Compose turns back into the same matrix.
    if (determinant < 0) {
        scale[0] = -scale[0];
        for (double& value : rows[0]) value = -value;
    }
    // The quaternion formulas below are the usual ones for column vectors, so this reads the
    // row-vector basis transposed. Without the swap the rotation would come out inverted.
    auto c = [&rows](int i, int j) { return rows[j][i]; };
    double x, y, z, w;
    const double trace = c(0, 0) + c(1, 1) + c(2, 2);
    // Each of the four branches divides by a term built from a large component: w when the trace
    // is positive, otherwise the one with the largest diagonal entry. For the identity the trace
    // is 3, s is 0.25 and w is 1; for a half turn w is 0 and could not be the divisor.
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
    // A sheared matrix has rows that are not perpendicular, so the result can miss unit length and
    // is normalized before it is stored.
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    const double parts[4] = {x / length, y / length, z / length, w / length};
    std::copy(scale, scale + 3, node.restScaling);
    std::copy(parts, parts + 4, node.restRotation);
}

// Held before the first key and after the last, linear in between.
void SampleVector(const std::vector<VectorKey>& keys, double t, double out[3]) {
    // Finds the first key later than t. The keys must be sorted by time and not empty, which
    // LoadModel's sorting and LocalTransform's empty checks provide.
    const auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                        [](double time, const VectorKey& key) { return time < key.time; });
    if (after == keys.begin() || after == keys.end()) {
        const VectorKey& key = after == keys.begin() ? keys.front() : keys.back();
        std::copy(key.value, key.value + 3, out);
        return;
    }
    const VectorKey &a = *(after - 1), &b = *after;
    // The divisor is positive even with duplicate times, since a is at or before t and b strictly
    // after it. Keys of 2 at 0 s and 6 at 2 s sampled at 0.5 s give f = 0.25 and the value 3.
    const double f = (t - a.time) / (b.time - a.time);
    for (int i = 0; i < 3; ++i) out[i] = a.value[i] + (b.value[i] - a.value[i]) * f;
}

// Spherical interpolation on the shorter arc; nearly equal rotations interpolate linearly.
void SampleRotation(const std::vector<RotationKey>& keys, double t, double out[4]) {
    const auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                        [](double time, const RotationKey& key) { return time < key.time; });
    if (after == keys.begin() || after == keys.end()) {
        const RotationKey& key = after == keys.begin() ? keys.front() : keys.back();
        std::copy(key.value, key.value + 4, out);
        return;
    }
    const RotationKey &a = *(after - 1), &b = *after;
    const double f = (t - a.time) / (b.time - a.time);
    double to[4] = {b.value[0], b.value[1], b.value[2], b.value[3]};
    double cosine = a.value[0] * to[0] + a.value[1] * to[1] + a.value[2] * to[2] + a.value[3] * to[3];
    // q and -q are the same rotation, so a negative cosine means the stored signs lead the long
    // way round; negating one end takes the short way.
    if (cosine < 0) {
        cosine = -cosine;
        for (double& value : to) value = -value;
    }
    double wa = 1 - f, wb = f;
    // Near a cosine of 1 the sine approaches zero and the division becomes unstable, so the linear
    // weights stay; Compose removes the small loss of length. For rotations 90 degrees apart the
    // quaternion angle is 45 degrees, and halfway both weights are 0.541.
    if (cosine < 0.9999) {
        const double angle = std::acos(std::min(cosine, 1.0));
        const double sine = std::sin(angle);
        wa = std::sin((1 - f) * angle) / sine;
        wb = std::sin(f * angle) / sine;
    }
    for (int i = 0; i < 4; ++i) out[i] = a.value[i] * wa + to[i] * wb;
}

// The transform of a node relative to its parent at t seconds, using the clip's channel for that
// node if it has one.
void LocalTransform(const Model& model, const Clip& clip, int node, double t, Matrix64& out) {
    const ModelNode& from = model.nodes[static_cast<size_t>(node)];
    const int channel = clip.channelOfNode[static_cast<size_t>(node)];
    // An unanimated node uses its rest matrix as stored instead of recomposing the parts, which
    // keeps any shear that Split cannot express.
    if (channel < 0) {
        std::memcpy(out, from.rest, sizeof(Matrix64));
        return;
    }
    const Channel& keys = clip.channels[static_cast<size_t>(channel)];
    double s[3], q[4], p[3];
    // The rest parts are filled in first and then overwritten by whichever tracks have keys, so a
    // channel with rotation keys alone keeps the node's rest offset and scale.
    std::copy(from.restScaling, from.restScaling + 3, s);
    std::copy(from.restRotation, from.restRotation + 4, q);
    std::copy(from.restTranslation, from.restTranslation + 3, p);
    if (!keys.scaling.empty()) SampleVector(keys.scaling, t, s);
    if (!keys.rotation.empty()) SampleRotation(keys.rotation, t, q);
    if (!keys.translation.empty()) SampleVector(keys.translation, t, p);
    Compose(s, q, p, out);
}

// Orders positions by their raw bytes for use as a map key. The order has no numeric meaning but
// is consistent even for NaN, which would break a float comparison; 0.0 and -0.0 stay separate
// points.
struct PositionBits {
    uint32_t bits[3];
    bool operator<(const PositionBits& other) const {
        return std::memcmp(bits, other.bits, sizeof(bits)) < 0;
    }
};

float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Unit length, or zero for a zero vector.
void Normalize(float* v) {
    const float length = std::sqrt(Dot(v, v));
    if (length > 0)
        for (int i = 0; i < 3; ++i) v[i] *= 1.0f / length;
    else
        v[0] = v[1] = v[2] = 0;
}

// The angle between two edges in radians. Rounding can push the dot product of unit vectors just
// past 1, where acos returns NaN, hence the clamp. A zero-length edge gives a dot of 0 and so a
// quarter turn.
float Angle(const float* a, const float* b) {
    float u[3] = {a[0], a[1], a[2]}, v[3] = {b[0], b[1], b[2]};
    Normalize(u);
    Normalize(v);
    return std::acos(std::clamp(Dot(u, v), -1.0f, 1.0f));
}

// Corners of the node's meshes merged by position, polygons fanned around their first corner,
// normals the angle-weighted sum of the faces around each point.
void ReadMesh(const aiScene& scene, const aiNode& node, Model* model) {
    // Shared by all meshes of the node, so points on a seam between two meshes merge and their
    // normals are smoothed across it.
    std::map<PositionBits, uint32_t> pointOf;
    std::vector<float> positions;
    std::vector<uint32_t> corners;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        if (node.mMeshes[i] >= scene.mNumMeshes) continue;
        const aiMesh& part = *scene.mMeshes[node.mMeshes[i]];
        if (!part.mFaces || !part.mVertices) continue;
        for (unsigned f = 0; f < part.mNumFaces; ++f) {
            const aiFace& face = part.mFaces[f];
            // Points and lines have no area to fan. Together with the index check below this
            // rejects a whole face before any of its corners is added, so a dropped face leaves no
            // stray points behind.
            if (face.mNumIndices < 3) continue;
            bool valid = true;
            for (unsigned k = 0; k < face.mNumIndices; ++k)
                valid = valid && face.mIndices[k] < part.mNumVertices;
            if (!valid) continue;
            corners.clear();
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                const aiVector3D& p = part.mVertices[face.mIndices[k]];
                PositionBits key;
                // Copies x, y and z as one 12-byte block, which relies on Assimp using
                // single-precision reals.
                std::memcpy(key.bits, &p.x, sizeof(key.bits));
                // The candidate index is the next free point. For a position already in the map
                // emplace changes nothing and returns the earlier index, so positions grows just
                // for new points and stays in step with the map.
                const auto [found, added] = pointOf.emplace(key, static_cast<uint32_t>(positions.size() / 3));
                if (added) positions.insert(positions.end(), {p.x, p.y, p.z});
                corners.push_back(found->second);
            }
            // A quad with corners 0, 1, 2, 3 becomes the triangles 0, 1, 2 and 0, 2, 3, keeping
            // the polygon's winding.
            for (size_t j = 1; j + 1 < corners.size(); ++j)
                model->indices.insert(model->indices.end(), {corners[0], corners[j], corners[j + 1]});
        }
    }
    const size_t count = positions.size() / 3;
    // Returning here leaves both the indices and the vertices empty, while LoadModel goes on to
    // load the nodes, bones and clips.
    if (count > kMaxModelVertices) {
        model->indices.clear();
        return;
    }
    std::vector<float> sums(count * 3, 0.0f);
    for (size_t t = 0; t + 2 < model->indices.size(); t += 3) {
        const uint32_t id[3] = {model->indices[t], model->indices[t + 1], model->indices[t + 2]};
        const float* p[3] = {&positions[id[0] * 3], &positions[id[1] * 3], &positions[id[2] * 3]};
        auto edge = [](const float* to, const float* from, float* out) {
            for (int i = 0; i < 3; ++i) out[i] = to[i] - from[i];
        };
        // Both edges leaving each corner are needed for its angle: e01 and e02 at the first, e12
        // and e10 at the second, e20 and e21 at the third.
        float e01[3], e02[3], e12[3], e10[3], e20[3], e21[3];
        edge(p[1], p[0], e01), edge(p[2], p[0], e02), edge(p[2], p[1], e12);
        edge(p[0], p[1], e10), edge(p[0], p[2], e20), edge(p[1], p[2], e21);
        float n[3] = {e01[1] * e02[2] - e01[2] * e02[1], e01[2] * e02[0] - e01[0] * e02[2],
                      e01[0] * e02[1] - e01[1] * e02[0]};
        // Unit length removes the triangle's area from the sum, leaving the corner angle as the
        // sole weight.
        Normalize(n);
        // Angle weights make the result independent of how the fan cuts a polygon: a square's
        // corner counts 90 degrees whether it lies in one triangle or is split into 45 and 45.
        const float angles[3] = {Angle(e01, e02), Angle(e12, e10), Angle(e20, e21)};
        for (int corner = 0; corner < 3; ++corner) {
            for (int i = 0; i < 3; ++i) sums[id[corner] * 3 + i] += n[i] * angles[corner];
        }
    }
    // Eight floats per vertex: position in 0 to 2, normal in 3 to 5, and the last two left at
    // zero.
    model->vertices.assign(count * 8, 0.0f);
    for (size_t v = 0; v < count; ++v) {
        float* vertex = &model->vertices[v * 8];
        std::copy(&positions[v * 3], &positions[v * 3] + 3, vertex);
        std::copy(&sums[v * 3], &sums[v * 3] + 3, vertex + 3);
        Normalize(vertex + 3);
        // The second pass starts from the rounded result of the first and can still change the
        // last bits, so dropping it may alter the output. A point whose faces cancel out keeps a
        // zero normal.
        Normalize(vertex + 3);
    }
}

}  // namespace

// The model must come in empty, since its vector sizes serve as indices from the first node on. A
// failed read sets the error and leaves the model untouched; a scene without a usable mesh still
// succeeds. The steps depend on their order: nodes first, then bones and clips, which refer to
// nodes by index.
bool LoadModel(const std::string& path, Model* model, std::string* error) {
    // The importer owns the scene and frees it on return, so everything the model needs is copied
    // out.
    Assimp::Importer importer;
    // With pivots preserved, the FBX importer inserts extra helper nodes for them, which would
    // change the tree and the parent links.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_TEXTURES, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_CAMERAS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_LIGHTS, false);
    // No post-processing flags, so polygons and duplicate vertices arrive as imported; ReadMesh
    // does the merging, fanning and normals itself.
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene || !scene->mRootNode) {
        *error = "cannot read " + path + ": " + importer.GetErrorString();
        return false;
    }

    // Skeleton nodes: those the meshes' bones or the animations' channels name, below the root.
    std::set<std::string> boneNames;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        for (unsigned b = 0; b < scene->mMeshes[i]->mNumBones; ++b)
            boneNames.insert(scene->mMeshes[i]->mBones[b]->mName.C_Str());
    }
    for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
        for (unsigned c = 0; c < scene->mAnimations[a]->mNumChannels; ++c)
            boneNames.insert(scene->mAnimations[a]->mChannels[c]->mNodeName.C_Str());
    }

    // The node tree in depth-first pre-order, with each node's kind.
    std::unordered_map<std::string, int> nodeByName;  // the first node of a name
    std::vector<bool> isMesh, isSkeleton;
    std::vector<std::pair<const aiNode*, int>> pending{{scene->mRootNode, -1}};
    const aiNode* meshNode = nullptr;
    while (!pending.empty()) {
        const auto [from, parent] = pending.back();
        pending.pop_back();
        ModelNode node;
        node.name = from->mName.C_Str();
        node.parent = parent;
        for (int r = 0; r < 4; ++r) {
            // Assimp keeps the translation in the last column; transposing moves it to the last
            // row, where Split and Compose expect it.
            for (int c = 0; c < 4; ++c) node.rest[r][c] = static_cast<double>(from->mTransformation[c][r]);
        }
        Split(node.rest, node);
        const int index = static_cast<int>(model->nodes.size());
        // Does not replace an existing entry, so with duplicate names the first node in pre-order
        // is the one that channels and bones resolve to.
        nodeByName.emplace(node.name, index);
        const bool mesh = from->mNumMeshes > 0;
        isMesh.push_back(mesh);
        isSkeleton.push_back(!mesh && parent >= 0 && boneNames.count(node.name) != 0);
        // Index 0 is the scene's root, so this accepts its direct children alone and keeps the
        // first that has meshes.
        if (mesh && parent == 0 && !meshNode) meshNode = from;
        model->nodes.push_back(std::move(node));
        // Pushed in reverse because the stack pops the last entry first; children are then visited
        // in their own order. A parent always gets a lower index than its descendants, which the
        // bone pass relies on.
        for (unsigned i = from->mNumChildren; i-- > 0;) pending.push_back({from->mChildren[i], index});
    }
    if (meshNode) ReadMesh(*scene, *meshNode, model);

    // Bones: a skeleton node and everything below it; the view draws the first root's tree.
    std::vector<int> boneOfNode(model->nodes.size(), -1);
    int firstRoot = -1;
    for (size_t n = 0; n < model->nodes.size(); ++n) {
        const int parent = model->nodes[n].parent;
        // The parent was handled earlier in the pre-order, so its bone index is final. A node
        // under a bone becomes a bone even if no mesh or channel names it.
        const int parentBone = parent >= 0 ? boneOfNode[static_cast<size_t>(parent)] : -1;
        if (parentBone < 0 && !isSkeleton[n]) continue;
        if (parentBone < 0) {
            // The skipped root keeps -1 in boneOfNode, so its descendants cannot attach to a bone
            // and are passed over too.
            if (firstRoot >= 0) continue;  // a later root: not drawn
            firstRoot = static_cast<int>(n);
        }
        Bone bone;
        bone.name = model->nodes[n].name;
        bone.parent = parentBone;
        // Looked up by name, so a bone whose name occurs earlier in the tree takes its pose from
        // that earlier node.
        bone.node = nodeByName[bone.name];
        if (parentBone >= 0) model->bones[static_cast<size_t>(parentBone)].leaf = false;
        boneOfNode[n] = static_cast<int>(model->bones.size());
        model->bones.push_back(bone);
    }

    // One clip per animation; a node's first channel is the one played.
    std::map<std::string, double> durationOfName;
    for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
        const aiAnimation& animation = *scene->mAnimations[a];
        double ticks = animation.mTicksPerSecond;
        // Key times are in ticks, and a missing or unusable rate would make the division
        // meaningless. With the default, 50 ticks last 2 seconds.
        if (!(ticks > 0) || !std::isfinite(ticks)) ticks = kDefaultTicksPerSecond;
        auto seconds = [ticks](double time) {
            const double value = time / ticks;
            return std::isfinite(value) ? value : 0.0;
        };
        const double stop = std::max(0.0, seconds(animation.mDuration));
        // Animations that share a name all get the duration of the first, since emplace keeps the
        // existing entry. An empty or negative length becomes one second, so a clip's duration is
        // above zero.
        durationOfName.emplace(animation.mName.C_Str(), stop > 0 ? stop : 1.0);
        Clip clip;
        clip.duration = durationOfName[animation.mName.C_Str()];
        clip.channelOfNode.assign(model->nodes.size(), -1);
        for (unsigned c = 0; c < animation.mNumChannels; ++c) {
            const aiNodeAnim& from = *animation.mChannels[c];
            const auto node = nodeByName.find(from.mNodeName.C_Str());
            if (node == nodeByName.end() || clip.channelOfNode[static_cast<size_t>(node->second)] >= 0)
                continue;
            // The index is taken before the channel is built; it matches because the push_back at
            // the end of this pass is the next change to the list.
            clip.channelOfNode[static_cast<size_t>(node->second)] = static_cast<int>(clip.channels.size());
            Channel channel;
            for (unsigned k = 0; k < from.mNumPositionKeys; ++k) {
                const aiVectorKey& key = from.mPositionKeys[k];
                channel.translation.push_back(
                    {seconds(key.mTime), {key.mValue.x, key.mValue.y, key.mValue.z}});
            }
            for (unsigned k = 0; k < from.mNumRotationKeys; ++k) {
                const aiQuatKey& key = from.mRotationKeys[k];
                channel.rotation.push_back(
                    {seconds(key.mTime), {key.mValue.x, key.mValue.y, key.mValue.z, key.mValue.w}});
            }
            for (unsigned k = 0; k < from.mNumScalingKeys; ++k) {
                const aiVectorKey& key = from.mScalingKeys[k];
                channel.scaling.push_back({seconds(key.mTime), {key.mValue.x, key.mValue.y, key.mValue.z}});
            }
            auto byTime = [](const auto& left, const auto& right) { return left.time < right.time; };
            // Sampling searches by time and needs ascending keys. Stability keeps keys of equal
            // time in file order, so at that instant the last of them applies.
            std::stable_sort(channel.translation.begin(), channel.translation.end(), byTime);
            std::stable_sort(channel.rotation.begin(), channel.rotation.end(), byTime);
            std::stable_sort(channel.scaling.begin(), channel.scaling.end(), byTime);
            clip.channels.push_back(std::move(channel));
        }
        model->clips.push_back(std::move(clip));
    }
    return true;
}

// Writes one matrix per bone, in bone order: the root bone's is global, the others are relative to
// their parent bone, so the caller has to chain them. Time is in seconds and is not wrapped; past
// the last key the pose holds.
void EvaluateBones(const Model& model, int clipIndex, double time, std::vector<Mat4>* matrices) {
    matrices->resize(model.bones.size());
    const bool valid = clipIndex >= 0 && static_cast<size_t>(clipIndex) < model.clips.size();
    for (size_t b = 0; b < model.bones.size(); ++b) {
        const Bone& bone = model.bones[b];
        Mat4& out = (*matrices)[b];
        // An out-of-range clip index is accepted and gives a default Mat4 for each bone.
        if (!valid || bone.node < 0) {
            out = Mat4{};
            continue;
        }
        const Clip& clip = model.clips[static_cast<size_t>(clipIndex)];
        Matrix64 matrix;
        LocalTransform(model, clip, bone.node, time, matrix);
        if (bone.parent < 0) {
            // The root bone's global transform: every node above it, up to the scene's root.
            for (int up = model.nodes[static_cast<size_t>(bone.node)].parent; up >= 0;
                 up = model.nodes[static_cast<size_t>(up)].parent) {
                Matrix64 local;
                LocalTransform(model, clip, up, time, local);
                // Extends the chain one parent at a time, on the right because the child's
                // transform applies first. The nodes above are sampled from the same clip, so
                // animation on them moves the skeleton too.
                Multiply64(matrix, local, matrix);
            }
        }
        for (int r = 0; r < 4; ++r) {
            // The chain is computed in double and narrowed once here, so float rounding does not
            // build up along it.
            for (int c = 0; c < 4; ++c) out.m[r][c] = static_cast<float>(matrix[r][c]);
        }
    }
}

}  // namespace reference
