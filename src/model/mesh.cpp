// Mesh extraction: FBX polygons become a triangle list over the control points, with positions,
// FBX normals and texture coordinates per control point (corners sharing a point collapse to the
// last one's values). The vertex array built at the first draw replaces the normals with smooth,
// angle-weighted ones.
#include "model/mesh.h"

#include <algorithm>
#include <cmath>

namespace {

Float3 Subtract(Float3 a, Float3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Float3 Cross(Float3 a, Float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(Float3 a, Float3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Float3 Scale(Float3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

// Unit length, or (0, 0, 0) for a zero-length vector.
Float3 Normalize(Float3 a) {
    const float length = std::sqrt(Dot(a, a));
    return length > 0 ? Scale(a, 1.0f / length) : Float3{};
}

// Angle in radians between two edges, from the arc cosine of their clamped normalized dot product.
float AngleBetween(Float3 a, Float3 b) {
    return std::acos(std::clamp(Dot(Normalize(a), Normalize(b)), -1.0f, 1.0f));
}

Float3 ToFloat3(const FbxVector4& v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// The texture coordinate of corner (polygon, corner) on control point cp from UV element 0, by its
// mapping and reference modes. False when the element gives none for it.
bool ReadUv(const FbxMesh* mesh, const FbxLayerElementUV* element, int32_t polygon, int32_t corner,
            int32_t cp, Float2* uv) {
    const auto direct = [&](int64_t index) {
        if (index < 0 || static_cast<size_t>(index) >= element->directArray.size()) return false;
        const FbxVector2& value = element->directArray[static_cast<size_t>(index)];
        *uv = {static_cast<float>(value.x), static_cast<float>(value.y)};
        return true;
    };
    if (element->mappingMode == kFbxMappingByControlPoint) {
        if (element->referenceMode == kFbxReferenceDirect) return direct(cp);
        if (element->referenceMode == kFbxReferenceIndexToDirect) {
            if (static_cast<size_t>(cp) >= element->indexArray.size()) return false;
            return direct(element->indexArray[static_cast<size_t>(cp)]);
        }
        return false;
    }
    if (element->mappingMode == kFbxMappingByPolygonVertex) {
        if (element->referenceMode != kFbxReferenceDirect &&
            element->referenceMode != kFbxReferenceIndexToDirect) {
            return false;
        }
        const int32_t index = FbxMeshGetTextureUVIndex(mesh, polygon, corner);
        return index != -1 && direct(index);
    }
    return false;
}

}  // namespace

MeshData ExtractMesh(const FbxMesh* mesh) {
    MeshData data;
    const int32_t polygonCount = FbxMeshGetPolygonCount(mesh);
    const int32_t pointCount = FbxMeshGetControlPointsCount(mesh);
    if (polygonCount <= 0 || pointCount <= 0) return data;

    // Sized by control point, so any index the mesh can name has its entry.
    data.positions.assign(static_cast<size_t>(pointCount), Float3{});
    data.normals.assign(static_cast<size_t>(pointCount), Float3{});
    data.uvs.assign(static_cast<size_t>(pointCount), Float2{});
    const FbxLayerElementNormal* normalElement = FbxMeshGetElementNormal(mesh, 0);
    const FbxLayerElementUV* uvElement = FbxMeshGetElementUV(mesh, 0);
    const bool normalsFound = normalElement != nullptr;
    bool uvsFound = false;
    int32_t maxIndex = 0;
    bool anyTriangle = false;
    std::vector<uint32_t> corners;

    for (int32_t i = 0; i < polygonCount; ++i) {
        const int32_t size = FbxMeshGetPolygonSize(mesh, i);
        if (size < 3) continue;  // points and lines have no surface
        corners.clear();
        for (int32_t j = 0; j < size; ++j) {
            const int32_t cp = FbxMeshGetPolygonVertex(mesh, i, j);
            if (cp < 0 || cp >= pointCount) break;
            corners.push_back(static_cast<uint32_t>(cp));
        }
        if (corners.size() != static_cast<size_t>(size)) continue;  // names a point the mesh lacks

        for (int32_t j = 0; j < size; ++j) {
            const int32_t cp = static_cast<int32_t>(corners[static_cast<size_t>(j)]);
            // The FBX normals are read one per control point, whatever the element's modes say.
            if (normalElement != nullptr && static_cast<size_t>(cp) < normalElement->directArray.size()) {
                data.normals[static_cast<size_t>(cp)] =
                    ToFloat3(normalElement->directArray[static_cast<size_t>(cp)]);
            }
            Float2 uv;
            if (uvElement != nullptr && ReadUv(mesh, uvElement, i, j, cp, &uv)) uvsFound = true;
            data.positions[static_cast<size_t>(cp)] = ToFloat3(FbxMeshGetControlPointAt(mesh, cp));
            data.uvs[static_cast<size_t>(cp)] = uv;
            maxIndex = std::max(maxIndex, cp);
        }
        // A fan around the first corner; a triangle keeps its corners and winding as they are.
        for (int32_t j = 1; j + 1 < size; ++j) {
            data.indices.push_back(corners[0]);
            data.indices.push_back(corners[static_cast<size_t>(j)]);
            data.indices.push_back(corners[static_cast<size_t>(j) + 1]);
        }
        anyTriangle = true;
    }
    if (!anyTriangle) return MeshData{};

    const size_t used = static_cast<size_t>(maxIndex) + 1;
    data.positions.resize(used);
    if (normalsFound) {
        data.normals.resize(used);
    } else {
        data.normals.clear();
    }
    if (uvsFound) {
        data.uvs.resize(used);
        for (Float2& uv : data.uvs) uv.x = 1.0f - uv.x;
    } else {
        data.uvs.clear();
    }
    data.positions.shrink_to_fit();
    data.normals.shrink_to_fit();
    data.uvs.shrink_to_fit();
    return data;
}

const uint32_t* GetIndexArray(MeshData& mesh) {
    if (!mesh.indexArray) {
        mesh.indexArray = std::make_unique<uint32_t[]>(mesh.indices.size());
        std::copy(mesh.indices.begin(), mesh.indices.end(), mesh.indexArray.get());
    }
    return mesh.indexArray.get();
}

const LitVertex* GetVertexArray(MeshData& mesh) {
    if (!mesh.vertexArray) {
        const size_t count = mesh.positions.size();
        mesh.vertexArray = std::make_unique<LitVertex[]>(count);  // zeroed
        for (size_t k = 0; k < count; ++k) {
            LitVertex& vertex = mesh.vertexArray[k];
            const Float3 position = mesh.positions[k];
            const Float3 normal = k < mesh.normals.size() ? mesh.normals[k] : Float3{};
            const Float2 uv = k < mesh.uvs.size() ? mesh.uvs[k] : Float2{};
            vertex = {position.x, position.y, position.z, normal.x, normal.y, normal.z, uv.x, uv.y};
        }
        if (mesh.faceNormals.empty()) {
            ComputeSmoothNormals(mesh.vertexArray.get(), static_cast<uint32_t>(count), mesh.indices.data(),
                                 static_cast<uint32_t>(mesh.indices.size()), mesh.faceNormals);
        }
    }
    return mesh.vertexArray.get();
}

void ReleaseArrays(MeshData& mesh) {
    mesh.indexArray.reset();
    mesh.vertexArray.reset();
}

void ComputeSmoothNormals(LitVertex* vertices, uint32_t vertexCount, const uint32_t* indices,
                          uint32_t indexCount, std::vector<std::vector<Float3>>& faceNormals) {
    if (vertices == nullptr) return;
    for (uint32_t k = 0; k < vertexCount; ++k) {
        vertices[k].nx = vertices[k].ny = vertices[k].nz = 0;
        faceNormals.emplace_back();
    }
    const size_t base = faceNormals.size() - vertexCount;  // the lists of these vertices
    for (uint32_t t = 0; indices != nullptr && t + 2 < indexCount; t += 3) {
        const uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        const Float3 p0{vertices[i0].x, vertices[i0].y, vertices[i0].z};
        const Float3 p1{vertices[i1].x, vertices[i1].y, vertices[i1].z};
        const Float3 p2{vertices[i2].x, vertices[i2].y, vertices[i2].z};
        const Float3 n = Normalize(Cross(Subtract(p1, p0), Subtract(p2, p0)));
        faceNormals[base + i0].push_back(Scale(n, AngleBetween(Subtract(p1, p0), Subtract(p2, p0))));
        faceNormals[base + i1].push_back(Scale(n, AngleBetween(Subtract(p2, p1), Subtract(p0, p1))));
        faceNormals[base + i2].push_back(Scale(n, AngleBetween(Subtract(p0, p2), Subtract(p1, p2))));
    }
    for (uint32_t k = 0; k < vertexCount; ++k) {
        Float3 sum;
        for (const Float3& weighted : faceNormals[base + k])
            sum = {sum.x + weighted.x, sum.y + weighted.y, sum.z + weighted.z};
        const Float3 normal = Normalize(Normalize(sum));
        vertices[k].nx = normal.x;
        vertices[k].ny = normal.y;
        vertices[k].nz = normal.z;
    }
}
