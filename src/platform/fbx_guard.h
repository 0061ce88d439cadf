// A cheap look at an FBX file's bytes before Assimp reads it. Assimp's FBX reader recurses once per
// level of the file's record nesting, once per level of the model hierarchy (following a loop of
// parent links for ever, and building a node for every path through a model that has several
// parents) and once per link of a chain of objects that are built from one another (a mesh from
// its skin, the skin from its clusters, a cluster from its bone's model and so on). A hostile file
// of a few megabytes can make any of these deep enough to overflow the stack before the reader
// returns, so the file is measured here, without recursion, and refused beyond the limits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Deepest nesting of records (binary) or braces (text) a file may have; files from exporters nest
// fewer than ten levels.
constexpr int32_t kFbxMaxRecordDepth = 256;
// Most objects in a chain built from one another; well-formed files have about ten.
constexpr int32_t kFbxMaxLinkDepth = 256;

// What a scan measured. A scan that refuses stops at the first limit passed, so its figures are
// only those found so far.
struct FbxGuardFigures {
    int32_t recordDepth = 0;  // deepest nesting of records or braces
    int32_t modelDepth = 0;   // longest chain of models below the root (-1: a loop)
    int64_t modelNodes = 0;   // nodes the reader would build for the models, one per path from the root
    int32_t linkDepth = 0;    // longest chain of objects built from one another (at most, for loops)
};

// Scans a file's bytes: "" when the reader may have them, else the reason they are refused.
std::string FbxGuardScan(std::string_view bytes, FbxGuardFigures* figures = nullptr);

// Reads the file and scans it. "" also when it cannot be read: the reader then says why.
std::string FbxGuardCheckFile(const std::string& utf8Path);
