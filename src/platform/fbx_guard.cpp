// The FBX pre-scan: walks a text or binary FBX file without recursion, measuring the record
// nesting as it goes and collecting the objects and connections, then measures the model
// hierarchy and the chains of objects built from one another over those connections. It reads
// the bytes as Assimp's reader does where that matters and errs towards larger figures where the
// file is malformed: such a file only fails sooner.
#include "platform/fbx_guard.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <unordered_map>
#include <vector>

#include "platform/fbx.h"

namespace {

// What an object is, as far as the links between objects go.
struct ObjectKind {
    bool anyModel = false;   // declared as a model at least once
    bool allModel = true;    // declared as a model every time
    bool curveNode = false;  // declared as an animation curve node at least once
};

struct Link {
    uint64_t source = 0, destination = 0;
    bool property = false;  // an object-to-property link ("OP")
};

// One value of an element: an id (a number, or a binary 64-bit integer) and/or a text.
struct Value {
    bool hasId = false;
    uint64_t id = 0;
    std::string_view text;
};

enum Section { kSectionOther, kSectionObjects, kSectionConnections };

struct Scan {
    FbxGuardFigures figures;
    std::string refusal;
    std::unordered_map<uint64_t, ObjectKind> objects;
    std::vector<Link> links;

    // Notes one more level of nesting; false (with the reason) past the limit.
    bool Nest(int32_t depth) {
        figures.recordDepth = std::max(figures.recordDepth, depth);
        if (depth <= kFbxMaxRecordDepth) return true;
        refusal =
            "The file's records are nested deeper than " + std::to_string(kFbxMaxRecordDepth) + " levels.";
        return false;
    }

    // Takes one element of the Objects or Connections section: its key and first values.
    void Element(Section section, std::string_view key, const Value* values, int32_t count) {
        if (section == kSectionObjects && count >= 1 && values[0].hasId) {
            ObjectKind& kind = objects[values[0].id];
            const bool model = key == "Model";
            kind.anyModel = kind.anyModel || model;
            kind.allModel = kind.allModel && model;
            kind.curveNode = kind.curveNode || key == "AnimationCurveNode";
        } else if (section == kSectionConnections && key == "C" && count >= 3 && values[1].hasId &&
                   values[2].hasId) {
            if (values[0].text == "PP") return;  // property to property: the reader drops these
            links.push_back({values[1].id, values[2].id, values[0].text == "OP"});
        }
    }
};

Section SectionOf(std::string_view key) {
    if (key == "Objects") return kSectionObjects;
    if (key == "Connections") return kSectionConnections;
    return kSectionOther;
}

// --- Text files ---

// The leading decimal digits of a token as the reader takes an id (0 when they overflow).
Value TextValue(std::string_view token) {
    Value value;
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
        value.text = token.substr(1, token.size() - 2);
        return value;
    }
    value.text = token;
    uint64_t id = 0;
    size_t i = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        const uint64_t next = id * 10 + static_cast<uint64_t>(token[i] - '0');
        if (next < id) {
            id = 0;
            break;
        }
        id = next;
    }
    value.hasId = i > 0;
    value.id = id;
    return value;
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n' || c == '\0' || c == '\f';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || IsLineEnd(c);
}

// Tokens as the reader cuts them: quoted texts, comments from ';' to the line end, braces,
// commas, and keys (a token followed by ':'). Only the nesting and the elements at the first
// level of Objects and Connections are kept.
void ScanText(std::string_view text, Scan& scan) {
    int32_t depth = 0;
    Section section = kSectionOther;
    std::string_view topKey;  // the element being read at the top level
    std::string_view key;     // the element being read in a section
    bool inElement = false;
    Value values[3];
    int32_t count = 0;
    std::string_view pending;  // a token not yet known to be a key or a value
    bool hasPending = false;

    auto flushElement = [&]() {
        if (inElement && section != kSectionOther) scan.Element(section, key, values, count);
        inElement = false;
        count = 0;
    };
    auto takeToken = [&](std::string_view token, bool isKey) {
        if (isKey) {
            if (depth == 0) topKey = token;
            if (depth == 1) {
                flushElement();
                key = token;
                inElement = true;
            }
        } else if (depth == 1 && inElement && count < 3) {
            values[count++] = TextValue(token);
        }
    };
    auto flushPending = [&]() {
        if (hasPending) takeToken(pending, false);
        hasPending = false;
    };

    size_t tokenStart = std::string_view::npos;
    bool comment = false;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (tokenStart != std::string_view::npos && text[tokenStart] == '"') {
            if (c == '"' && i < text.size()) {
                flushPending();
                takeToken(text.substr(tokenStart, i + 1 - tokenStart), false);
                tokenStart = std::string_view::npos;
            }
            continue;
        }
        if (comment) {
            comment = !IsLineEnd(c);
            continue;
        }
        const bool special = c == ';' || c == '{' || c == '}' || c == ',' || c == ':' || c == '"';
        if (tokenStart != std::string_view::npos && (special || IsSpace(c))) {
            flushPending();
            pending = text.substr(tokenStart, i - tokenStart);
            hasPending = true;
            tokenStart = std::string_view::npos;
        }
        if (IsSpace(c)) continue;
        if (!special) {
            if (tokenStart == std::string_view::npos) {
                flushPending();
                tokenStart = i;
            }
            continue;
        }
        if (c == ':') {
            if (hasPending) takeToken(pending, true);
            hasPending = false;
            continue;
        }
        flushPending();
        if (c == '"') {
            tokenStart = i;
        } else if (c == ';') {
            comment = true;
        } else if (c == '{') {
            if (depth == 0) section = SectionOf(topKey);
            if (depth == 1) flushElement();
            if (!scan.Nest(++depth)) return;
        } else if (c == '}' && depth > 0) {
            if (depth == 1) {
                flushElement();
                section = kSectionOther;
            }
            --depth;
        }
    }
    flushElement();
}

// --- Binary files ---

constexpr size_t kBinaryHeaderBytes = 27;  // magic text, two bytes, version

uint64_t ReadLittle(const unsigned char* at, size_t bytes) {
    uint64_t value = 0;
    for (size_t i = bytes; i-- > 0;) value = value << 8 | at[i];
    return value;
}

// The first values of a record's property list (ids and texts only), within [at, end).
int32_t ReadBinaryValues(const unsigned char* at, const unsigned char* end, uint64_t propertyCount,
                         Value* values) {
    int32_t count = 0;
    for (uint64_t p = 0; p < propertyCount && count < 3 && at < end; ++p) {
        const char type = static_cast<char>(*at++);
        Value& value = values[count++];
        if (type == 'L') {
            if (end - at < 8) break;
            value.hasId = true;
            value.id = ReadLittle(at, 8);
            at += 8;
        } else if (type == 'S' || type == 'R') {
            if (end - at < 4) break;
            const uint64_t length = ReadLittle(at, 4);
            at += 4;
            if (static_cast<uint64_t>(end - at) < length) break;
            value.text = std::string_view(reinterpret_cast<const char*>(at), length);
            at += length;
        } else {
            break;  // no later value of interest can follow one we do not read
        }
    }
    return count;
}

// Records as the reader walks them: each starts with its end offset, its property count and the
// length of its property list (32-bit words before version 7500, 64-bit after), then its name and
// properties; a record with children ends with a record of zeros. The walk is iterative, checks
// every offset against the file and the enclosing record, and when a record does not add up it
// skips to the record's end rather than stopping, so it never goes less deep than the reader.
void ScanBinary(std::string_view bytes, Scan& scan) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint64_t size = bytes.size();
    const uint64_t version = ReadLittle(data + 23, 4);
    const uint64_t word = version >= 7500 ? 8 : 4;
    const uint64_t sentinel = 3 * word + 1;

    struct Open {
        uint64_t childrenEnd;  // where the closing record of zeros starts
        uint64_t end;
        Section section;
    };
    std::vector<Open> open;
    uint64_t cursor = kBinaryHeaderBytes;
    for (;;) {
        while (!open.empty() && cursor >= open.back().childrenEnd) {
            cursor = open.back().end;
            open.pop_back();
        }
        const uint64_t bound = open.empty() ? size : open.back().childrenEnd;
        if (cursor >= bound || bound - cursor < word) {
            if (open.empty()) return;
            cursor = open.back().childrenEnd;  // the reader fails here; close the record
            continue;
        }
        uint64_t end = ReadLittle(data + cursor, word);
        cursor += word;
        if (end == 0) {
            if (open.empty()) return;  // the file's closing record; the footer follows
            continue;                  // inside a record the reader steps over a zero word
        }
        if (end < cursor) return;  // the reader fails on a record that ends before it starts
        end = std::min(end, bound);
        if (end - cursor < 2 * word + 1) {
            cursor = end;
            continue;
        }
        const uint64_t propertyCount = ReadLittle(data + cursor, word);
        const uint64_t propertyBytes = ReadLittle(data + cursor + word, word);
        cursor += 2 * word;
        const uint64_t nameLength = data[cursor++];
        if (end - cursor < nameLength) {
            cursor = end;
            continue;
        }
        const std::string_view name(reinterpret_cast<const char*>(data + cursor), nameLength);
        cursor += nameLength;
        const uint64_t propertiesEnd = end - cursor < propertyBytes ? end : cursor + propertyBytes;
        const int32_t depth = static_cast<int32_t>(open.size()) + 1;
        if (depth == 2 && open.back().section != kSectionOther) {
            Value values[3];
            const int32_t count =
                ReadBinaryValues(data + cursor, data + propertiesEnd, propertyCount, values);
            scan.Element(open.back().section, name, values, count);
        }
        cursor = propertiesEnd;
        if (end - cursor < sentinel) {  // no children
            cursor = end;
            continue;
        }
        if (!scan.Nest(depth)) return;  // its children are one level in
        open.push_back({end - sentinel, end, depth == 1 ? SectionOf(name) : kSectionOther});
    }
}

// --- The links between objects ---

// Dense numbers for ids, in order of first use.
struct Numbering {
    std::unordered_map<uint64_t, int32_t> of;
    int32_t Of(uint64_t id) { return of.emplace(id, static_cast<int32_t>(of.size())).first->second; }
};

// Adjacency lists in one array: the targets of node n are targets[first[n]] to targets[first[n + 1]].
struct Graph {
    std::vector<int32_t> first, targets;

    Graph(int32_t nodes, const std::vector<std::pair<int32_t, int32_t>>& edges) : first(nodes + 1, 0) {
        for (const auto& edge : edges) ++first[edge.first + 1];
        for (int32_t n = 0; n < nodes; ++n) first[n + 1] += first[n];
        targets.resize(edges.size());
        std::vector<int32_t> next(first.begin(), first.end() - 1);
        for (const auto& edge : edges) targets[next[edge.first]++] = edge.second;
    }
    int32_t Nodes() const { return static_cast<int32_t>(first.size()) - 1; }
};

// The model hierarchy as the reader builds it: from the root (id 0) down every link of a model to
// a parent that is the root or a model, one node per path. Longest chain, loops and node count.
void MeasureModels(Scan& scan) {
    Numbering number;
    number.Of(0);
    std::vector<std::pair<int32_t, int32_t>> edges;  // parent to child
    for (const Link& link : scan.links) {
        if (link.property) continue;
        const auto child = scan.objects.find(link.source);
        if (child == scan.objects.end() || !child->second.anyModel) continue;
        if (link.destination != 0) {
            const auto parent = scan.objects.find(link.destination);
            if (parent == scan.objects.end() || !parent->second.anyModel) continue;
        }
        const int32_t parent = number.Of(link.destination);
        edges.push_back({parent, number.Of(link.source)});
    }
    const Graph graph(static_cast<int32_t>(number.of.size()), edges);

    // What the root reaches, then those nodes in an order where parents come first (Kahn's).
    std::vector<char> reached(graph.Nodes(), 0);
    std::vector<int32_t> work{0};
    reached[0] = 1;
    int32_t reachedCount = 1;
    while (!work.empty()) {
        const int32_t n = work.back();
        work.pop_back();
        for (int32_t e = graph.first[n]; e < graph.first[n + 1]; ++e) {
            const int32_t child = graph.targets[e];
            if (!reached[child]) reached[child] = 1, ++reachedCount, work.push_back(child);
        }
    }
    std::vector<int32_t> parents(graph.Nodes(), 0), depth(graph.Nodes(), 0);
    std::vector<int64_t> paths(graph.Nodes(), 0);
    if (paths.empty()) return;  // (the root is always there)
    for (int32_t n = 0; n < graph.Nodes(); ++n) {
        if (!reached[n]) continue;
        for (int32_t e = graph.first[n]; e < graph.first[n + 1]; ++e) ++parents[graph.targets[e]];
    }
    const int64_t pathCap = static_cast<int64_t>(kFbxMaxNodes) + 1;
    paths[0] = 1;
    int64_t nodes = 1;
    int32_t done = 0;
    work.push_back(0);
    while (!work.empty()) {
        const int32_t n = work.back();
        work.pop_back();
        ++done;
        for (int32_t e = graph.first[n]; e < graph.first[n + 1]; ++e) {
            const int32_t child = graph.targets[e];
            depth[child] = std::max(depth[child], depth[n] + 1);
            paths[child] = std::min(pathCap, paths[child] + paths[n]);
            nodes = std::min(pathCap, nodes + paths[n]);
            scan.figures.modelDepth = std::max(scan.figures.modelDepth, depth[child]);
            if (--parents[child] == 0) work.push_back(child);
        }
    }
    scan.figures.modelNodes = nodes;
    if (done < reachedCount) {
        scan.figures.modelDepth = -1;
        scan.refusal = "The scene's node tree has a loop: a model is among its own parents.";
    } else if (scan.figures.modelDepth > kFbxMaxNodeDepth) {
        scan.refusal =
            "The scene's node tree is deeper than " + std::to_string(kFbxMaxNodeDepth) + " levels.";
    } else if (nodes > kFbxMaxNodes) {
        scan.refusal = "The scene has more than " + std::to_string(kFbxMaxNodes) + " nodes.";
    }
}

// Chains of objects built from one another: the reader builds an object's sources (what is linked
// to it) while building it, and an animation curve node's target while building the curve node;
// a model's child models are not built from it. Loops are cut by the reader, so the longest chain
// is at most the longest path through the groups of objects that reach one another, each group
// counted whole (Tarjan's strongly connected components, iteratively).
void MeasureLinks(Scan& scan) {
    Numbering number;
    std::vector<std::pair<int32_t, int32_t>> edges;  // built while building, to built
    auto kindOf = [&scan](uint64_t id) {
        const auto found = scan.objects.find(id);
        return found != scan.objects.end() ? found->second : ObjectKind{false, false, false};
    };
    for (const Link& link : scan.links) {
        if (link.destination == 0) continue;  // the root is never built
        const ObjectKind source = kindOf(link.source), destination = kindOf(link.destination);
        const int32_t from = number.Of(link.destination), to = number.Of(link.source);
        if (!(source.allModel && destination.allModel)) edges.push_back({from, to});
        if (source.curveNode && link.property) edges.push_back({to, from});
    }
    const Graph graph(static_cast<int32_t>(number.of.size()), edges);
    const int32_t nodes = graph.Nodes();

    std::vector<int32_t> index(nodes, -1), low(nodes, 0), group(nodes, -1), groupSize, longest;
    std::vector<int32_t> stack;
    struct Frame {
        int32_t node, edge;
    };
    std::vector<Frame> calls;
    int32_t nextIndex = 0;
    for (int32_t startNode = 0; startNode < nodes; ++startNode) {
        if (index[startNode] >= 0) continue;
        calls.push_back({startNode, graph.first[startNode]});
        index[startNode] = low[startNode] = nextIndex++;
        stack.push_back(startNode);
        while (!calls.empty()) {
            Frame& frame = calls.back();
            const int32_t n = frame.node;
            if (frame.edge < graph.first[n + 1]) {
                const int32_t next = graph.targets[frame.edge++];
                if (index[next] < 0) {
                    index[next] = low[next] = nextIndex++;
                    stack.push_back(next);
                    calls.push_back({next, graph.first[next]});
                } else if (group[next] < 0) {
                    low[n] = std::min(low[n], index[next]);
                }
                continue;
            }
            if (low[n] == index[n]) {
                // A whole group: every group it reaches is finished, so its longest chain is known.
                const int32_t g = static_cast<int32_t>(groupSize.size());
                int32_t size = 0;
                for (int32_t member = -1; member != n;) {
                    member = stack.back();
                    stack.pop_back();
                    group[member] = g;
                    ++size;
                }
                groupSize.push_back(size);
                longest.push_back(size);
            }
            calls.pop_back();
            if (!calls.empty()) low[calls.back().node] = std::min(low[calls.back().node], low[n]);
        }
    }
    // Groups are numbered so that a group only reaches lower numbers.
    std::vector<int32_t> groupStart(groupSize.size() + 1, 0);
    std::vector<int32_t> members(nodes);
    for (int32_t n = 0; n < nodes; ++n) ++groupStart[group[n] + 1];
    for (size_t g = 0; g < groupSize.size(); ++g) groupStart[g + 1] += groupStart[g];
    {
        std::vector<int32_t> next(groupStart.begin(), groupStart.end() - 1);
        for (int32_t n = 0; n < nodes; ++n) members[next[group[n]]++] = n;
    }
    int32_t deepest = 0;
    for (size_t g = 0; g < groupSize.size(); ++g) {
        for (int32_t m = groupStart[g]; m < groupStart[g + 1]; ++m) {
            const int32_t n = members[m];
            for (int32_t e = graph.first[n]; e < graph.first[n + 1]; ++e) {
                const int32_t other = group[graph.targets[e]];
                if (other != static_cast<int32_t>(g)) {
                    longest[g] =
                        std::max(longest[g], std::min(groupSize[g] + longest[other], kFbxMaxLinkDepth + 1));
                }
            }
        }
        deepest = std::max(deepest, longest[g]);
    }
    scan.figures.linkDepth = deepest;
    if (deepest > kFbxMaxLinkDepth) {
        scan.refusal = "The file's objects are built from one another in a chain of more than " +
                       std::to_string(kFbxMaxLinkDepth) + " objects.";
    }
}

}  // namespace

std::string FbxGuardScan(std::string_view bytes, FbxGuardFigures* figures) {
    Scan scan;
    static const char kBinaryMagic[] = "Kaydara FBX Binary";
    const size_t magicLength = sizeof(kBinaryMagic) - 1;
    if (bytes.size() >= magicLength && bytes.compare(0, magicLength, kBinaryMagic) == 0) {
        if (bytes.size() >= kBinaryHeaderBytes) ScanBinary(bytes, scan);
    } else {
        ScanText(bytes, scan);
    }
    if (scan.refusal.empty()) MeasureModels(scan);
    if (scan.refusal.empty()) MeasureLinks(scan);
    if (figures != nullptr) *figures = scan.figures;
    return scan.refusal;
}

std::string FbxGuardCheckFile(const std::string& utf8Path) {
    std::ifstream file(utf8Path, std::ios::binary | std::ios::ate);
    if (!file) return "";
    const std::streamoff size = file.tellg();
    if (size <= 0) return "";
    std::string bytes(static_cast<size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(bytes.data(), size)) return "";
    return FbxGuardScan(bytes);
}
