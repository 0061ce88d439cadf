// Writes small ASCII FBX 7.x files for the tests: a node tree (null, limb and mesh nodes with
// their rest translation and rotation), meshes with optional per-corner normals and UVs, and
// animation stacks with one curve per animated axis.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/test_platform.h"

// One bone's skin weights on a mesh: the control points it pulls, how much, and where the bone
// stood when bound (a translation in the mesh's space; the mesh is bound where it stands).
struct FixtureCluster {
    // Matched by name against the scene's nodes, which may come before or after the mesh. A name
    // that fits no node leaves the cluster without a bone link.
    std::string bone;
    // Runs parallel to weights: entry i of both describes one control point. Neither the lengths
    // nor the ranges are checked here.
    std::vector<int32_t> indexes;
    std::vector<double> weights;
    double bindTranslation[3] = {0, 0, 0};
};

struct FixtureMesh {
    std::vector<double> positions;               // x, y, z per control point
    // Plain zero-based indices into positions, counted in points and not in numbers. The
    // end-of-polygon coding is added when the file is written, so don't put negative values here.
    std::vector<std::vector<int32_t>> polygons;  // control points of every polygon
    // Corners follow the order of polygons, so two triangles need 6 corners and 18 numbers, even
    // where corners share a control point.
    std::vector<double> cornerNormals;           // x, y, z per corner, or empty
    std::vector<double> cornerUvs;               // u, v per corner, or empty
    std::vector<FixtureCluster> clusters;        // a skin deformer when not empty
};

struct FixtureNode {
    std::string name;
    // Looked up by name once all models have ids, so a parent may be listed after its child. An
    // unknown name also ends up below the root.
    std::string parent;         // empty: below the root
    std::string kind = "Null";  // "Null", "LimbNode" or "Mesh"
    double translation[3] = {0, 0, 0};
    double rotation[3] = {0, 0, 0};  // Euler angles in degrees, X then Y then Z
    // Written only when kind is "Mesh"; ignored otherwise.
    FixtureMesh mesh;
};

struct FixtureCurve {
    std::string node;
    // Anything other than "T" or "R" is written as scaling.
    std::string property = "T";  // "T", "R" (degrees) or "S"
    // Indexes the letters "XYZ" directly, so it must stay within 0 to 2.
    int32_t axis = 0;            // 0 x, 1 y, 2 z
    // Needs one entry per value: the key count in the file is taken from this list, while the
    // values are written as they are.
    std::vector<double> times;   // seconds
    std::vector<double> values;
};

struct FixtureStack {
    std::string name;
    double start = 0, stop = 0;  // seconds
    std::vector<FixtureCurve> curves;
};

struct FixtureScene {
    // Thousands give the major and hundreds the minor version: 7400 is written as 7.4 in the
    // heading. The text layout stays the same for every value.
    int32_t version = 7400;
    std::vector<FixtureNode> nodes;
    std::vector<FixtureStack> stacks;
};

// A private folder for one test's files, removed afterwards.
struct FixtureDir {
    std::filesystem::path path;

    FixtureDir() : path(MakeScratchFolder("brenlow-fbx-")) {}
    ~FixtureDir() {
        // The overload taking an error code reports a failed removal through it, so the destructor
        // doesn't throw in the middle of a test's cleanup.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would hold the same path, and the first of the two destroyed would delete the folder
    // under the other.
    FixtureDir(const FixtureDir&) = delete;
    FixtureDir& operator=(const FixtureDir&) = delete;

    // Writes the file and returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        // Binary mode keeps line ends and binary FBX bytes unchanged on every platform. The
        // unnamed stream closes at the end of this statement, so the file is complete before its
        // path is returned. A failed write isn't reported here.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

namespace fixture_detail {

// Converts seconds to the integer ticks FBX counts time in. Adding 0.5 before the cast rounds to
// the nearest tick for times from zero up: 0.5 s becomes 23093079000.
inline int64_t FbxTimeOf(double seconds) {
    return static_cast<int64_t>(seconds * 46186158000.0 + 0.5);
}

// Writes one array record with its count ahead of the data: {4, 5, 6} under the name Indexes gives
// "Indexes: *3" and then "a: 4,5,6". An empty list is still written, with the count 0.
template <typename T>
inline void WriteArray(std::ostringstream& out, const char* name, const std::vector<T>& values) {
    out << "\t\t" << name << ": *" << values.size() << " {\n\t\t\ta: ";
    for (size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << values[i];
    out << "\n\t\t}\n";
}

}  // namespace fixture_detail

// The text of an ASCII FBX file holding the scene.
inline std::string WriteFixtureFbx(const FixtureScene& scene) {
    using namespace fixture_detail;
    std::ostringstream out;
    // Seventeen significant digits are enough for a double to come back from text unchanged, which
    // lets tests compare values exactly. The default of six would round them.
    out.precision(17);
    const int32_t major = scene.version / 1000, minor = scene.version % 1000 / 100;
    out << "; FBX " << major << "." << minor << ".0 project file\n"
        << "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: " << scene.version << "\n}\n"
        << "GlobalSettings:  {\n\tVersion: 1000\n}\n"
        << "Objects:  {\n";
    // Links become known while objects are written but belong in a later section, so they gather
    // here and are appended at the end.
    std::ostringstream connections;
    // One counter serves all kinds of objects, which keeps ids unique across the file. It starts
    // above 0 because a link to 0 means the scene's root.
    int64_t nextId = 1000;
    // Parallel to scene.nodes: entry i is the id of node i. The name lookups below rely on this.
    std::vector<int64_t> modelIds;
    // A bone may be listed after the mesh it pulls and have no id yet, so these links wait until
    // every model has been written.
    std::vector<std::pair<std::string, int64_t>> pendingBoneLinks;  // bone name, cluster
    for (const FixtureNode& node : scene.nodes) {
        const int64_t model = nextId++;
        modelIds.push_back(model);
        out << "\tModel: " << model << ", \"Model::" << node.name << "\", \"" << node.kind << "\" {\n"
            << "\t\tVersion: 232\n\t\tProperties70:  {\n"
            << "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\"," << node.translation[0] << ","
            << node.translation[1] << "," << node.translation[2] << "\n"
            << "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\"," << node.rotation[0] << ","
            << node.rotation[1] << "," << node.rotation[2] << "\n"
            << "\t\t}\n\t}\n";
        if (node.kind == "LimbNode") {
            const int64_t attribute = nextId++;
            out << "\tNodeAttribute: " << attribute << ", \"NodeAttribute::" << node.name
                << "\", \"LimbNode\" {\n\t\tTypeFlags: \"Skeleton\"\n\t}\n";
            connections << "\tC: \"OO\"," << attribute << "," << model << "\n";
        }
        if (node.kind == "Mesh") {
            const int64_t geometry = nextId++;
            const FixtureMesh& mesh = node.mesh;
            out << "\tGeometry: " << geometry << ", \"Geometry::" << node.name << "\", \"Mesh\" {\n";
            WriteArray(out, "Vertices", mesh.positions);
            std::vector<int32_t> indices;
            for (const auto& polygon : mesh.polygons) {
                for (size_t i = 0; i < polygon.size(); ++i) {
                    // FBX marks a polygon's last corner by storing -index - 1, which stays
                    // negative even for index 0. Polygons {0, 1, 2} and {2, 1, 3} become
                    // 0,1,-3,2,1,-4.
                    indices.push_back(i + 1 == polygon.size() ? -polygon[i] - 1 : polygon[i]);
                }
            }
            WriteArray(out, "PolygonVertexIndex", indices);
            out << "\t\tGeometryVersion: 124\n";
            // Collects an entry for each layer element actually written, so that the Layer record
            // below doesn't name one the mesh lacks.
            std::string layer;
            if (!mesh.cornerNormals.empty()) {
                out << "\t\tLayerElementNormal: 0 {\n\t\tVersion: 101\n\t\tName: \"\"\n"
                    << "\t\tMappingInformationType: \"ByPolygonVertex\"\n"
                    << "\t\tReferenceInformationType: \"Direct\"\n";
                WriteArray(out, "Normals", mesh.cornerNormals);
                out << "\t\t}\n";
                layer +=
                    "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: "
                    "0\n\t\t\t}\n";
            }
            if (!mesh.cornerUvs.empty()) {
                // Each corner has its own UV pair, so the index simply counts up: 12 numbers give
                // the indices 0 to 5.
                std::vector<int32_t> uvIndex;
                for (size_t i = 0; i < mesh.cornerUvs.size() / 2; ++i)
                    uvIndex.push_back(static_cast<int32_t>(i));
                out << "\t\tLayerElementUV: 0 {\n\t\tVersion: 101\n\t\tName: \"map1\"\n"
                    << "\t\tMappingInformationType: \"ByPolygonVertex\"\n"
                    << "\t\tReferenceInformationType: \"IndexToDirect\"\n";
                WriteArray(out, "UV", mesh.cornerUvs);
                WriteArray(out, "UVIndex", uvIndex);
                out << "\t\t}\n";
                layer +=
                    "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: "
                    "0\n\t\t\t}\n";
            }
            if (!layer.empty()) out << "\t\tLayer: 0 {\n\t\t\tVersion: 100\n" << layer << "\t\t}\n";
            out << "\t}\n";
            connections << "\tC: \"OO\"," << geometry << "," << model << "\n";
            // The links run from bone to cluster to skin to geometry, with one skin per mesh
            // holding all its clusters.
            if (!mesh.clusters.empty()) {
                const int64_t skin = nextId++;
                out << "\tDeformer: " << skin << ", \"Deformer::" << node.name
                    << "\", \"Skin\" {\n\t\tVersion: 101\n\t\tLink_DeformAcuracy: 50\n\t}\n";
                connections << "\tC: \"OO\"," << skin << "," << geometry << "\n";
                for (const FixtureCluster& cluster : mesh.clusters) {
                    const int64_t id = nextId++;
                    // Both matrices are an identity with the translation in the last row of four.
                    // For t = (1, 2, 3), Transform ends in -1,-2,-3,1 and TransformLink in
                    // 1,2,3,1, so they cancel each other out.
                    const double* t = cluster.bindTranslation;
                    out << "\tDeformer: " << id << ", \"SubDeformer::" << cluster.bone
                        << "\", \"Cluster\" {\n\t\tVersion: 100\n\t\tUserData: \"\", \"\"\n";
                    WriteArray(out, "Indexes", cluster.indexes);
                    WriteArray(out, "Weights", cluster.weights);
                    // Transform takes the mesh into the bone's space at bind (its inverse bind matrix),
                    // TransformLink is the bone's own place then.
                    WriteArray(
                        out, "Transform",
                        std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -t[0], -t[1], -t[2], 1});
                    WriteArray(out, "TransformLink",
                               std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t[0], t[1], t[2], 1});
                    out << "\t}\n";
                    connections << "\tC: \"OO\"," << id << "," << skin << "\n";
                    pendingBoneLinks.push_back({cluster.bone, id});
                }
            }
        }
    }
    for (const auto& [bone, cluster] : pendingBoneLinks) {
        for (size_t j = 0; j < scene.nodes.size(); ++j) {
            if (scene.nodes[j].name == bone)
                connections << "\tC: \"OO\"," << modelIds[j] << "," << cluster << "\n";
        }
    }
    // Links go out in the order of scene.nodes, so children of one parent are listed in that
    // order. If several nodes bear the parent's name, the last one wins, as the search doesn't
    // stop at a match.
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
        int64_t parent = 0;
        for (size_t j = 0; j < scene.nodes.size(); ++j) {
            if (scene.nodes[j].name == scene.nodes[i].parent) parent = modelIds[j];
        }
        connections << "\tC: \"OO\"," << modelIds[i] << "," << parent << "\n";
    }
    // Each stack gets a single layer. Every curve then adds its own curve node to that layer, even
    // when two curves move different axes of the same property.
    for (const FixtureStack& stack : scene.stacks) {
        const int64_t stackId = nextId++, layerId = nextId++;
        out << "\tAnimationStack: " << stackId << ", \"AnimStack::" << stack.name << "\", \"\" {\n"
            << "\t\tProperties70:  {\n"
            << "\t\t\tP: \"LocalStart\", \"KTime\", \"Time\", \"\"," << FbxTimeOf(stack.start) << "\n"
            << "\t\t\tP: \"LocalStop\", \"KTime\", \"Time\", \"\"," << FbxTimeOf(stack.stop) << "\n"
            << "\t\t}\n\t}\n"
            << "\tAnimationLayer: " << layerId << ", \"AnimLayer::BaseLayer\", \"\" {\n\t}\n";
        connections << "\tC: \"OO\"," << layerId << "," << stackId << "\n";
        for (const FixtureCurve& curve : stack.curves) {
            const int64_t curveNode = nextId++, curveId = nextId++;
            const char* property = curve.property == "T"   ? "Lcl Translation"
                                   : curve.property == "R" ? "Lcl Rotation"
                                                           : "Lcl Scaling";
            // Default for all three axes, including those without a curve. Scaling needs 1 here,
            // since 0 would flatten the node along them. The node's own rest translation and
            // rotation aren't used.
            const double rest = curve.property == "S" ? 1 : 0;
            out << "\tAnimationCurveNode: " << curveNode << ", \"AnimCurveNode::" << curve.property
                << "\", \"\" {\n\t\tProperties70:  {\n";
            for (const char* axis : {"X", "Y", "Z"}) {
                out << "\t\t\tP: \"d|" << axis << "\", \"Number\", \"\", \"A\"," << rest << "\n";
            }
            out << "\t\t}\n\t}\n";
            std::vector<int64_t> times;
            for (double time : curve.times) times.push_back(FbxTimeOf(time));
            out << "\tAnimationCurve: " << curveId
                << ", \"AnimCurve::\", \"\" {\n\t\tDefault: 0\n\t\tKeyVer: 4008\n";
            WriteArray(out, "KeyTime", times);
            WriteArray(out, "KeyValueFloat", curve.values);
            // Flags and data are written once, and the reference count says how many keys share
            // them: a curve of 3 keys writes 3 here.
            out << "\t\tKeyAttrFlags: *1 {\n\t\t\ta: 24836\n\t\t}\n"
                << "\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: 0,0,0,0\n\t\t}\n"
                << "\t\tKeyAttrRefCount: *1 {\n\t\t\ta: " << curve.times.size() << "\n\t\t}\n\t}\n";
            // Stays 0, the root's id, when no node has the curve's name.
            int64_t target = 0;
            for (size_t j = 0; j < scene.nodes.size(); ++j) {
                if (scene.nodes[j].name == curve.node) target = modelIds[j];
            }
            // "OO" links object to object, while "OP" links an object to a named property of
            // another and so carries the name as a fourth field. An x translation curve goes to
            // "d|X" of its curve node, which goes to "Lcl Translation" of the model.
            connections << "\tC: \"OO\"," << curveNode << "," << layerId << "\n"
                        << "\tC: \"OP\"," << curveNode << "," << target << ",\"" << property << "\"\n"
                        << "\tC: \"OP\"," << curveId << "," << curveNode << ",\"d|"
                        << "XYZ"[curve.axis] << "\"\n";
        }
    }
    out << "}\nConnections:  {\n" << connections.str() << "}\n";
    return out.str();
}

// Leaves translation and rotation at zero and the mesh empty; callers fill them in afterwards if
// needed.
inline FixtureNode FixtureNodeOf(const std::string& name, const std::string& parent = "",
                                 const std::string& kind = "Null") {
    FixtureNode node;
    node.name = name;
    node.parent = parent;
    node.kind = kind;
    return node;
}

// A flat quad of two triangles sharing the edge 1-2, with per-corner normals and UVs.
inline FixtureNode FixtureQuadNode(const std::string& name) {
    FixtureNode node;
    node.name = name;
    node.kind = "Mesh";
    node.mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    // Both triangles run counter-clockwise seen from +z, in agreement with the normals below.
    node.mesh.polygons = {{0, 1, 2}, {2, 1, 3}};
    for (int i = 0; i < 6; ++i) node.mesh.cornerNormals.insert(node.mesh.cornerNormals.end(), {0, 0, 1});
    // Each corner's UV equals the x and y of its point, so corners that share a point also have
    // equal UVs here.
    node.mesh.cornerUvs = {0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1};
    return node;
}
