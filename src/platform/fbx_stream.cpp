// Writing and reading the model reader's stream. Numbers are in this machine's byte order (both
// ends are the same program); lists are a 32-bit count followed by their elements.
#include "platform/fbx_stream.h"

#include <cstring>
#include <type_traits>

namespace {

// Flattens a scene or a refusal into one byte string and rebuilds it. No tags separate the fields,
// so both directions must walk the same order: a field added to the encoder or WriteMesh needs its
// matching read at the same place in the decoder or ReadMesh. The writing side checks no indices
// or order; the reading side checks counts before it allocates and indices before it accepts them.
// Its first failure stays in the StreamReader and turns later reads into no-ops, so many results
// go unchecked until a loop or the end asks Failed. A failed decode can leave the scene partly
// filled.
constexpr char kMagic[8] = {'B', 'R', 'N', 'F', 'B', 'X', '0', '1'};
constexpr uint8_t kStatusScene = 0;
constexpr uint8_t kStatusRefused = 1;

class StreamWriter {
public:
    std::string bytes;

    template <typename T>
    void Put(const T& value) {
        // The value's raw bytes become the stream, so a type that owns memory, such as a string or
        // vector, must go through Text or List instead.
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
    }
    void Text(const std::string& text) {
        // Longer texts are cut to 65536 bytes, the most the reader accepts, and the count written
        // is that of the cut text.
        const auto size = static_cast<uint32_t>(std::min<size_t>(text.size(), kFbxMaxNameBytes));
        Put(size);
        bytes.append(text.data(), size);
    }
    template <typename T>
    void List(const std::vector<T>& values) {
        static_assert(std::is_trivially_copyable_v<T>);
        Put(static_cast<uint32_t>(values.size()));
        bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
};

// Reads what a StreamWriter wrote. The first failure sticks: later reads give nothing, and the
// reason names what was being read.
class StreamReader {
public:
    // Keeps pointers into the caller's string, not a copy, so that string must outlive the reader
    // and stay unchanged.
    explicit StreamReader(const std::string& bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    // The reason doubles as the failure flag, so a reason passed to Fail must not be empty.
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    bool AtEnd() const { return at_ == end_; }
    // Returns false so that callers can fail and return in one statement. A later reason is
    // dropped, since it may only follow from the first.
    bool Fail(const std::string& reason) {
        if (error_.empty()) error_ = reason;
        return false;
    }

    template <typename T>
    bool Get(T* value, const char* what) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (Failed()) return false;
        if (static_cast<size_t>(end_ - at_) < sizeof(T)) return Fail(std::string("it ends inside ") + what);
        // Copied rather than read through a cast pointer because fields are not aligned: after
        // eight magic bytes and one status byte, the first version number starts at offset 9.
        std::memcpy(value, at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    bool Text(std::string* text, const char* what) {
        uint32_t size = 0;
        if (!Get(&size, what)) return false;
        // Checked before the text is assigned, so a false length can neither read past the end nor
        // allocate more than the stream holds.
        if (size > static_cast<uint32_t>(kFbxMaxNameBytes) || size > Left())
            return Fail(std::string("the length of ") + what + " is out of bounds");
        text->assign(at_, size);
        at_ += size;
        return true;
    }
    // A list of at most `limit` elements.
    template <typename T>
    bool List(std::vector<T>* values, size_t limit, const char* what) {
        static_assert(std::is_trivially_copyable_v<T>);
        uint32_t count = 0;
        if (!Get(&count, what)) return false;
        // Dividing what is left avoids a product that could overflow. With 10 bytes left and
        // 4-byte elements, a count of 2 passes and 3 is refused before anything is resized.
        if (count > limit || count > Left() / sizeof(T))
            return Fail(std::string("the count of ") + what + " is out of bounds");
        values->resize(count);
        if (count > 0) std::memcpy(values->data(), at_, count * sizeof(T));
        at_ += count * sizeof(T);
        return true;
    }
    // A count of at most `limit` things of at least `minimumBytes` each; 0 when it fails.
    bool Count(uint32_t* count, size_t limit, size_t minimumBytes, const char* what) {
        uint32_t value = 0;
        *count = 0;
        if (!Get(&value, what)) return false;
        // Elements of varying size cannot be measured up front, so their smallest form bounds the
        // count: with 100 bytes left and 16 per element, at most 6 pass. This keeps a short stream
        // from causing a huge resize in the caller.
        if (value > limit || value > Left() / minimumBytes)
            return Fail(std::string("the count of ") + what + " is out of bounds");
        *count = value;
        return true;
    }

private:
    size_t Left() const { return static_cast<size_t>(end_ - at_); }
    const char* at_;
    const char* end_;
    std::string error_;
};

std::string Header(uint8_t status) {
    StreamWriter writer;
    writer.bytes.append(kMagic, sizeof(kMagic));
    writer.Put(status);
    return writer.bytes;
}

// Control points go before the corners that index them, and clusters before the influences that
// name them, so that ReadMesh can check each index against a list it already has.
void WriteMesh(StreamWriter& out, const FbxMesh& mesh) {
    out.List(mesh.controlPoints);
    out.List(mesh.polygonVertices);
    out.List(mesh.polygonStarts);
    out.Put(static_cast<uint32_t>(mesh.normalElements.size()));
    for (const FbxLayerElementNormal& element : mesh.normalElements) {
        out.Put(element.mappingMode);
        out.Put(element.referenceMode);
        out.List(element.directArray);
        out.List(element.indexArray);
    }
    out.Put(static_cast<uint32_t>(mesh.uvElements.size()));
    for (const FbxLayerElementUV& element : mesh.uvElements) {
        out.Put(element.mappingMode);
        out.Put(element.referenceMode);
        out.List(element.directArray);
        out.List(element.indexArray);
    }
    out.Put(mesh.globalTransform);
    out.Put(static_cast<uint32_t>(mesh.clusters.size()));
    for (const FbxSkinCluster& cluster : mesh.clusters) {
        out.Text(cluster.boneName);
        out.Put(cluster.inverseBind);
    }
    out.List(mesh.influences);
}

bool ValidModes(int32_t mapping, int32_t reference) {
    return mapping >= kFbxMappingNone && mapping <= kFbxMappingAllSame && reference >= kFbxReferenceDirect &&
           reference <= kFbxReferenceIndexToDirect;
}

// With three values, indices 0 to 2 pass and 3 fails. An empty list passes for any bound, even 0.
bool IndicesBelow(const std::vector<int32_t>& indices, size_t bound) {
    for (const int32_t index : indices) {
        if (index < 0 || static_cast<size_t>(index) >= bound) return false;
    }
    return true;
}

// A layer element of either kind: modes in range, every index naming a value.
template <typename Element>
bool ReadElement(StreamReader& in, Element* element, size_t limit, const char* what) {
    in.Get(&element->mappingMode, what);
    in.Get(&element->referenceMode, what);
    in.List(&element->directArray, limit, what);
    in.List(&element->indexArray, limit, what);
    // Covers the four reads above, whose results can be ignored because the first failure sticks.
    if (in.Failed()) return false;
    if (!ValidModes(element->mappingMode, element->referenceMode) ||
        !IndicesBelow(element->indexArray, element->directArray.size()))
        return in.Fail(std::string("a ") + what + " element is malformed");
    return true;
}

// Fills the mesh as it goes and may leave it half read on failure. The failure is also kept in the
// reader, which is how the node loop learns of it.
bool ReadMesh(StreamReader& in, FbxMesh* mesh) {
    const size_t corners = kFbxMaxPolygonCorners;
    if (!in.List(&mesh->controlPoints, corners, "control points") ||
        !in.List(&mesh->polygonVertices, corners, "polygon corners") ||
        !in.List(&mesh->polygonStarts, corners, "polygons"))
        return false;
    if (!IndicesBelow(mesh->polygonVertices, mesh->controlPoints.size()))
        return in.Fail("a polygon names a control point the mesh does not have");
    // Starts must begin at 0, never fall and lie inside the corner list. With 7 corners, {0, 3}
    // passes, while {1, 3}, {0, 4, 3} and {0, 7} fail. Equal neighbours pass, and a mesh without
    // polygons skips the loop.
    for (size_t i = 0; i < mesh->polygonStarts.size(); ++i) {
        const int32_t start = mesh->polygonStarts[i];
        const int32_t previous = i == 0 ? 0 : mesh->polygonStarts[i - 1];
        if (start < previous || static_cast<size_t>(start) >= mesh->polygonVertices.size() ||
            (i == 0 && start != 0))
            return in.Fail("the polygons' corner lists are malformed");
    }
    uint32_t count = 0;
    // At most 16 elements; the second 16 is the smallest element in bytes: two modes and two list
    // counts of four bytes each.
    if (!in.Count(&count, 16, 16, "normal elements")) return false;
    mesh->normalElements.resize(count);
    for (FbxLayerElementNormal& element : mesh->normalElements) {
        if (!ReadElement(in, &element, corners, "normal")) return false;
    }
    if (!in.Count(&count, 16, 16, "UV elements")) return false;
    mesh->uvElements.resize(count);
    for (FbxLayerElementUV& element : mesh->uvElements) {
        if (!ReadElement(in, &element, corners, "UV")) return false;
    }
    if (!in.Get(&mesh->globalTransform, "a mesh's transform")) return false;
    if (!in.Count(&count, kFbxMaxSkinWeights, 4 + sizeof(FbxAMatrix), "clusters")) return false;
    mesh->clusters.resize(count);
    for (FbxSkinCluster& cluster : mesh->clusters) {
        if (!in.Text(&cluster.boneName, "a bone name") || !in.Get(&cluster.inverseBind, "an inverse bind"))
            return false;
    }
    if (!in.List(&mesh->influences, mesh->controlPoints.size(), "influences")) return false;
    // A skin is all or nothing: clusters and influences are both present or both absent, and
    // influences come one per control point. A mesh of 8 points with 2 clusters needs exactly 8.
    if (mesh->clusters.empty() != mesh->influences.empty() ||
        (!mesh->influences.empty() && mesh->influences.size() != mesh->controlPoints.size()))
        return in.Fail("a mesh's skin does not match its control points");
    for (const FbxSkinInfluences& point : mesh->influences) {
        for (const int32_t cluster : point.cluster) {
            // With 2 clusters, -1, 0 and 1 pass and 2 fails; -1 names no cluster.
            if (cluster < -1 || cluster >= static_cast<int32_t>(mesh->clusters.size()))
                return in.Fail("an influence names a cluster the mesh does not have");
        }
    }
    return true;
}

template <typename Key>
bool SortedByTime(const std::vector<Key>& keys) {
    for (size_t i = 1; i < keys.size(); ++i) {
        // Written as a negated <= so that a NaN time beside another key is refused too, since
        // comparisons with NaN are false. Equal times pass. The samplers in fbx_transform.cpp
        // search these lists by bisection, which needs this order.
        if (!(keys[i - 1].time <= keys[i].time)) return false;
    }
    return true;
}

}  // namespace

std::string FbxEncodeRefusal(const std::string& reason) {
    StreamWriter out;
    out.bytes = Header(kStatusRefused);
    out.Text(reason);
    return out.bytes;
}

std::string FbxEncodeScene(const FbxScene& scene, const int32_t version[3]) {
    StreamWriter out;
    out.bytes = Header(kStatusScene);
    for (int i = 0; i < 3; ++i) out.Put(version[i]);
    out.Put(scene.globalSettings.timelineDefaultTimeSpan);
    out.Put(static_cast<uint32_t>(scene.nodes.size()));
    for (const auto& node : scene.nodes) {
        out.Text(node->name);
        // The parent travels as its index, -1 for none, so each node's index must equal its
        // position in the list and parents must come first.
        out.Put(node->parent != nullptr ? node->parent->index : -1);
        const FbxAttributeType type = node->attribute ? node->attribute->type : kFbxAttributeUnknown;
        out.Put(type);
        out.Put(node->restTransform);
        // Mesh data follows only this type, and the decoder uses the type just read to decide
        // whether to expect it.
        if (type == kFbxAttributeMesh) WriteMesh(out, *node->attribute->mesh);
    }
    out.Put(static_cast<uint32_t>(scene.animStacks.size()));
    for (const FbxAnimStack& stack : scene.animStacks) {
        out.Text(stack.name);
        out.Put(stack.localTimeSpan);
        out.Put(static_cast<uint32_t>(stack.channels.size()));
        for (const FbxAnimChannel& channel : stack.channels) {
            out.Put(channel.node);
            out.List(channel.translation);
            out.List(channel.rotation);
            out.List(channel.scaling);
        }
    }
    return out.bytes;
}

bool FbxDecodeStream(const std::string& bytes, FbxScene* scene, int32_t version[3], std::string* error) {
    StreamReader in(bytes);
    char magic[sizeof(kMagic)];
    uint8_t status = 0;
    // Tested on the raw bytes, before the reader is used, so that an empty answer gets a message
    // of its own.
    if (bytes.size() < sizeof(kMagic) || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
        *error = bytes.empty() ? "The model reader sent nothing."
                               : "The model reader's answer is malformed: it has no header.";
        return false;
    }
    // Already compared above; this read only moves the reader past it.
    in.Get(&magic, "the header");
    // If the stream ends here, status keeps its initial 0 and the scene branch runs, but every
    // read in it fails at once, its loops do not start, and the error says that it ends inside the
    // header.
    in.Get(&status, "the header");
    if (status == kStatusRefused) {
        std::string reason;
        // A well-formed refusal returns false just like a malformed stream; only the error text
        // tells them apart.
        if (in.Text(&reason, "the reason") && in.AtEnd()) {
            *error = reason.empty() ? "Unknown error." : reason;
            return false;
        }
        in.Fail("bytes follow the reason");
    } else if (status == kStatusScene) {
        for (int i = 0; i < 3; ++i) in.Get(&version[i], "the file version");
        in.Get(&scene->globalSettings.timelineDefaultTimeSpan, "the time line");
        uint32_t nodes = 0;
        // The smallest node is an empty name's length, a parent and a type, 12 bytes together,
        // plus the matrix.
        in.Count(&nodes, kFbxMaxNodes, 12 + sizeof(FbxAMatrix), "nodes");
        for (uint32_t i = 0; i < nodes && !in.Failed(); ++i) {
            std::string name;
            int32_t parent = -1;
            FbxAttributeType type = kFbxAttributeUnknown;
            FbxAMatrix rest;
            if (!in.Text(&name, "a node name") || !in.Get(&parent, "a node") || !in.Get(&type, "a node") ||
                !in.Get(&rest, "a node"))
                break;
            if (type != kFbxAttributeUnknown && type != kFbxAttributeSkeleton && type != kFbxAttributeMesh) {
                in.Fail("a node has an unknown attribute type");
                break;
            }
            // Parents come before their children; only the first node is the root.
            if ((i == 0) != (parent < 0) || parent >= static_cast<int32_t>(i)) {
                in.Fail("the node tree is malformed");
                break;
            }
            // The check above keeps parent below i. It indexes the scene's own list, which is why
            // the scene must come in empty.
            FbxNode* node = FbxSceneAddNode(scene, i == 0 ? nullptr : scene->nodes[parent].get(), name, type);
            if (node == nullptr) {
                in.Fail("the node tree is deeper than " + std::to_string(kFbxMaxNodeDepth) + " levels");
                break;
            }
            // Also derives the rest scaling, rotation and translation from the matrix, so the
            // stream need not carry them.
            FbxNodeSetRestTransform(node, rest);
            if (type == kFbxAttributeMesh) ReadMesh(in, node->attribute->mesh.get());
        }
        uint32_t stacks = 0;
        // Counts keys over all stacks and channels, so the limit holds for the whole scene rather
        // than for each list.
        int64_t keys = 0;
        in.Count(&stacks, kFbxMaxAnimStacks, 8 + sizeof(FbxTimeSpan), "animation stacks");
        scene->animStacks.reserve(stacks);
        for (uint32_t s = 0; s < stacks && !in.Failed(); ++s) {
            FbxAnimStack stack;
            uint32_t channels = 0;
            in.Text(&stack.name, "a stack name");
            in.Get(&stack.localTimeSpan, "a stack");
            in.Count(&channels, scene->nodes.size(), 16, "channels");
            stack.channels.resize(channels);
            for (uint32_t c = 0; c < channels && !in.Failed(); ++c) {
                FbxAnimChannel& channel = stack.channels[c];
                // The three lists share what remains. If 100 keys are left and translation takes
                // 60, rotation may take 40, and scaling then none. A list that fails its count
                // check stays empty, so these subtractions cannot go below zero.
                const auto left = static_cast<size_t>(kFbxMaxAnimationKeys - keys);
                in.Get(&channel.node, "a channel");
                in.List(&channel.translation, left, "keys");
                in.List(&channel.rotation, left - channel.translation.size(), "keys");
                in.List(&channel.scaling, left - channel.translation.size() - channel.rotation.size(),
                        "keys");
                keys += static_cast<int64_t>(channel.translation.size() + channel.rotation.size() +
                                             channel.scaling.size());
                if (in.Failed()) break;
                // Nodes must strictly rise, which also rules out two channels for one node: 2, 5,
                // 9 passes and 2, 5, 5 fails.
                if (channel.node < 0 || static_cast<size_t>(channel.node) >= scene->nodes.size() ||
                    (c > 0 && channel.node <= stack.channels[c - 1].node)) {
                    in.Fail("a channel names no node, or channels are out of order");
                } else if (!SortedByTime(channel.translation) || !SortedByTime(channel.rotation) ||
                           !SortedByTime(channel.scaling)) {
                    in.Fail("a channel's keys are out of order");
                }
            }
            // Take infos are not in the stream but rebuilt from each stack. This must come before
            // the move below, which gives the stack's name away.
            scene->takeInfos.push_back({stack.name, stack.localTimeSpan});
            scene->animStacks.push_back(std::move(stack));
        }
        // Leftover bytes mean that the two sides disagree about the layout, so even a scene that
        // read without errors is refused.
        if (!in.Failed() && !in.AtEnd()) in.Fail("bytes follow the scene");
        if (!in.Failed()) return true;
    } else {
        in.Fail("its status is unknown");
    }
    *error = "The model reader's answer is malformed: " +
             (in.Error().empty() ? std::string("unknown") : in.Error()) + ".";
    return false;
}
