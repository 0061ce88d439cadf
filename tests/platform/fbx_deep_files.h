// Writes FBX files built to drive a reader deep: a chain of models each below the next, in text
// or binary form (32-bit record offsets before version 7500, 64-bit from it), records nested in
// one another, parent links that loop, and chains of skins and clusters.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Binary FBX records: Begin a record, add its children, End it. Offsets are patched at End.
struct BinaryFbxWriter {
    std::string out;
    bool wide = false;
    struct Open {
        size_t start;
        bool hasChildren;
    };
    std::vector<Open> open;

    explicit BinaryFbxWriter(int32_t version) : wide(version >= 7500) {
        out.append("Kaydara FBX Binary  \0\x1a\0", 23);
        AppendNumber(static_cast<uint64_t>(version), 4);
    }
    void AppendNumber(uint64_t value, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    }
    static std::string Long(int64_t value) {
        std::string bytes = "L";
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<char>(static_cast<uint64_t>(value) >> (8 * i)));
        return bytes;
    }
    static std::string Int(int32_t value) {
        std::string bytes = "I";
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
        return bytes;
    }
    static std::string Text(const std::string& text) {
        std::string bytes = "S";
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(text.size() >> (8 * i)));
        return bytes + text;
    }
    void Begin(const std::string& name, const std::vector<std::string>& properties = {}) {
        if (!open.empty()) open.back().hasChildren = true;
        const size_t word = wide ? 8 : 4;
        open.push_back({out.size(), false});
        size_t length = 0;
        for (const std::string& property : properties) length += property.size();
        AppendNumber(0, word);  // end offset, patched by End
        AppendNumber(properties.size(), word);
        AppendNumber(length, word);
        out.push_back(static_cast<char>(name.size()));
        out += name;
        for (const std::string& property : properties) out += property;
    }
    void End() {
        const size_t word = wide ? 8 : 4;
        if (open.back().hasChildren) out.append(3 * word + 1, '\0');
        const uint64_t end = out.size();
        for (size_t i = 0; i < word; ++i)
            out[open.back().start + i] = static_cast<char>(end >> (8 * i) & 0xFF);
        open.pop_back();
    }
    void Leaf(const std::string& name, const std::vector<std::string>& properties) {
        Begin(name, properties);
        End();
    }
    // Closes what is open and writes the closing record of zeros.
    std::string Finish() {
        while (!open.empty()) End();
        out.append(3 * (wide ? 8 : 4) + 1, '\0');
        return out;
    }
};

constexpr char kDeepTextHeader[] =
    "; FBX 7.5.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7500\n}\n";

// Models all named "M" (ids from 1000) with these links of a child to its parent (-1: the root).
inline std::string ModelLinksText(int32_t models, const std::vector<std::pair<int32_t, int32_t>>& links) {
    std::ostringstream out;
    out << kDeepTextHeader << "Objects:  {\n";
    for (int32_t i = 0; i < models; ++i)
        out << "\tModel: " << 1000 + i << ", \"Model::M\", \"Null\" {\n\t}\n";
    out << "}\nConnections:  {\n";
    for (const auto& [child, parent] : links) {
        out << "\tC: \"OO\"," << 1000 + child << "," << (parent < 0 ? 0 : 1000 + parent) << "\n";
    }
    out << "}\n";
    return out.str();
}

// Each model below the one before, the first below the root: a hierarchy that many levels deep.
inline std::string DeepModelChainText(int32_t depth) {
    std::vector<std::pair<int32_t, int32_t>> links;
    for (int32_t i = 0; i < depth; ++i) links.push_back({i, i - 1});
    return ModelLinksText(depth, links);
}

// Levels of two models, each below both models of the level before: a node for every path
// makes 2^(levels + 1) - 2 nodes.
inline std::string ModelLatticeText(int32_t levels) {
    std::vector<std::pair<int32_t, int32_t>> links;
    for (int32_t level = 0; level < levels; ++level) {
        for (int32_t i = 0; i < 2; ++i) {
            if (level == 0) links.push_back({i, -1});
            for (int32_t j = 0; level > 0 && j < 2; ++j)
                links.push_back({2 * level + i, 2 * (level - 1) + j});
        }
    }
    return ModelLinksText(2 * levels, links);
}

// A mesh model whose skin's cluster binds the next mesh model, whose skin binds the next, and so
// on: the reader builds each model while building the cluster before it.
inline std::string SkinChainText(int32_t models) {
    std::ostringstream out, connections;
    const char* identity = "*16 {\n\t\t\ta: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n\t\t}";
    out << kDeepTextHeader << "Objects:  {\n";
    int64_t id = 100;
    int64_t model = ++id;
    connections << "\tC: \"OO\"," << model << ",0\n";
    for (int32_t i = 0; i < models; ++i) {
        out << "\tModel: " << model << ", \"Model::M\", \"Mesh\" {\n\t}\n";
        if (i + 1 == models) break;
        const int64_t geometry = ++id, skin = ++id, cluster = ++id, next = ++id;
        out << "\tGeometry: " << geometry << ", \"Geometry::G\", \"Mesh\" {\n"
            << "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
            << "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n"
            << "\tDeformer: " << skin << ", \"Deformer::K\", \"Skin\" {\n\t\tVersion: 101\n\t}\n"
            << "\tDeformer: " << cluster << ", \"SubDeformer::L\", \"Cluster\" {\n\t\tVersion: 100\n"
            << "\t\tTransform: " << identity << "\n\t\tTransformLink: " << identity << "\n\t}\n";
        connections << "\tC: \"OO\"," << geometry << "," << model << "\n\tC: \"OO\"," << skin << ","
                    << geometry << "\n\tC: \"OO\"," << cluster << "," << skin << "\n\tC: \"OO\"," << next
                    << "," << cluster << "\n";
        model = next;
    }
    out << "}\nConnections:  {\n" << connections.str() << "}\n";
    return out.str();
}

inline std::string DeepModelChainBinary(int32_t depth, int32_t version) {
    BinaryFbxWriter writer(version);
    writer.Begin("FBXHeaderExtension");
    writer.Leaf("FBXVersion", {BinaryFbxWriter::Int(version)});
    writer.End();
    writer.Begin("Objects");
    for (int32_t i = 0; i < depth; ++i) {
        writer.Begin("Model",
                     {BinaryFbxWriter::Long(1000 + i), BinaryFbxWriter::Text(std::string("M\0\1Model", 8)),
                      BinaryFbxWriter::Text("Null")});
        writer.Leaf("Version", {BinaryFbxWriter::Int(232)});
        writer.End();
    }
    writer.End();
    writer.Begin("Connections");
    for (int32_t i = 0; i < depth; ++i) {
        writer.Leaf("C", {BinaryFbxWriter::Text("OO"), BinaryFbxWriter::Long(1000 + i),
                          BinaryFbxWriter::Long(i == 0 ? 0 : 999 + i)});
    }
    writer.End();
    return writer.Finish();
}

// A record inside a record, that many levels deep, below a valid header.
inline std::string DeepNestingText(int32_t depth) {
    std::string text = kDeepTextHeader;
    for (int32_t i = 0; i < depth; ++i) text += "A: 1 {\n";
    for (int32_t i = 0; i < depth; ++i) text += "}\n";
    return text;
}

inline std::string DeepNestingBinary(int32_t depth, int32_t version) {
    BinaryFbxWriter writer(version);
    writer.Begin("FBXHeaderExtension");
    writer.Leaf("FBXVersion", {BinaryFbxWriter::Int(version)});
    writer.End();
    for (int32_t i = 0; i < depth; ++i) writer.Begin("A", {BinaryFbxWriter::Int(1)});
    return writer.Finish();
}
