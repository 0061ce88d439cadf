// The contact maps, rebuilt after every internal step. With thousands of manifolds, looking objects
// up manifold by manifold and reading Bullet's scattered manifolds more than once cost as much as
// the step itself; so each manifold is read once into a compact list, grouped by its objects' world
// index (a counting sort, which keeps dispatcher order), and the maps are refilled from the groups
// in one ordered walk. They come out as if every manifold had been appended to them in turn.
//
// A list's contents depend only on its object's manifolds in order and their point counts (a
// point's address is its place in its manifold). So when the world's objects and the maps' keys
// are those of the last rebuild, only the lists of objects whose group changed are written again:
// in a resting pile most groups stay as they were, and writing every list after every step was
// most of the rebuild's cost (stores to thousands of small lists the solver had pushed out of the
// cache).
#include "world/contact_maps.h"

#include <algorithm>
#include <cstddef>
#include <vector>

ContactManifoldMap g_contactManifolds;
ContactPointMap g_contactPoints;

namespace {

using ManifoldList = ContactManifoldMap::mapped_type;
using PointList = ContactPointMap::mapped_type;

// One manifold as the rebuild needs it, read from Bullet's storage once.
struct ManifoldEntry {
    const btPersistentManifold* manifold;
    int objectA, objectB;  // the objects' indices in the world
    int pointCount;
};

// A manifold in an object's group: what it puts in that object's two lists.
struct GroupSlot {
    const btPersistentManifold* manifold;
    int pointCount;
};

// Every object's manifolds of one rebuild, grouped by the object's world index.
struct Grouping {
    std::vector<int> start;        // where each object's group starts, then the end
    std::vector<GroupSlot> slots;  // dispatcher order within each group
};

// Scratch of the rebuild, kept from step to step so that a warmed-up step allocates nothing, and
// what the maps were last filled from.
struct ContactRebuildState {
    std::vector<ManifoldEntry> manifoldEntries;     // the manifolds in dispatcher order
    std::vector<int> groupCursor;                   // the next free place in each group while filling
    Grouping current;                               // this rebuild's groups
    Grouping previous;                              // the last rebuild's, which the maps hold
    bool previousFilled = false;                    // false before the first rebuild and after a plain one
    std::vector<const btCollisionObject*> objects;  // the world's objects the groups are indexed by
    std::vector<int> objectsByAddress;              // their indices in map order
    std::vector<int> touchedObjects;                // the indices of objects with a group, in map order
};
ContactRebuildState g_contactRebuild;

// The group of the object at index, as a range of slots.
std::pair<const GroupSlot*, const GroupSlot*> GroupOf(const Grouping& grouping, int index) {
    const auto i = static_cast<size_t>(index);
    return {grouping.slots.data() + grouping.start[i], grouping.slots.data() + grouping.start[i + 1]};
}

void FillManifoldList(const GroupSlot* first, const GroupSlot* last, ManifoldList& list) {
    list.clear();
    for (const GroupSlot* slot = first; slot != last; ++slot) list.push_back(slot->manifold);
}

void FillPointList(const GroupSlot* first, const GroupSlot* last, PointList& list) {
    list.clear();
    for (const GroupSlot* slot = first; slot != last; ++slot) {
        for (int p = 0; p < slot->pointCount; ++p) list.push_back(&slot->manifold->getContactPoint(p));
    }
}

// Makes map hold exactly the touched objects as keys, each list written from its group. Entries
// that stay keep their storage; the walk never searches the tree.
template <typename Map, typename Fill>
void RefillMap(Map& map, const ContactRebuildState& scratch, Fill fill) {
    const typename Map::key_compare before;
    auto it = map.begin();
    for (const int index : scratch.touchedObjects) {
        const btCollisionObject* key = scratch.objects[static_cast<size_t>(index)];
        while (it != map.end() && before(it->first, key)) it = map.erase(it);
        if (it == map.end() || it->first != key) it = map.emplace_hint(it, key, typename Map::mapped_type{});
        const auto [first, last] = GroupOf(scratch.current, index);
        fill(first, last, it->second);
        ++it;
    }
    map.erase(it, map.end());
}

// Walks both maps side by side; where they hold the keys of the last rebuild, writes again only
// the lists whose group changed (or whose length is not what was written: a list changed from
// outside). False, with some lists perhaps written, when the keys are not the touched objects.
bool RefillChangedLists(const ContactRebuildState& scratch) {
    const size_t keyCount = scratch.touchedObjects.size();
    if (g_contactManifolds.size() != keyCount || g_contactPoints.size() != keyCount) return false;
    auto manifolds = g_contactManifolds.begin();
    auto points = g_contactPoints.begin();
    for (const int index : scratch.touchedObjects) {
        const btCollisionObject* object = scratch.objects[static_cast<size_t>(index)];
        if (manifolds->first != object || points->first != object) return false;
        const auto [first, last] = GroupOf(scratch.current, index);
        const auto [oldFirst, oldLast] = GroupOf(scratch.previous, index);
        bool sameManifolds = last - first == oldLast - oldFirst;
        bool samePointCounts = sameManifolds;
        size_t oldPointCount = 0;
        for (const GroupSlot* slot = oldFirst; slot != oldLast; ++slot) {
            oldPointCount += static_cast<size_t>(slot->pointCount);
        }
        for (std::ptrdiff_t k = 0; sameManifolds && k < last - first; ++k) {
            sameManifolds = first[k].manifold == oldFirst[k].manifold;
            samePointCounts = samePointCounts && first[k].pointCount == oldFirst[k].pointCount;
        }
        ManifoldList& manifoldList = manifolds->second;
        PointList& pointList = points->second;
        if (!sameManifolds || manifoldList.size() != static_cast<size_t>(oldLast - oldFirst)) {
            FillManifoldList(first, last, manifoldList);
        }
        if (!sameManifolds || !samePointCounts || pointList.size() != oldPointCount) {
            FillPointList(first, last, pointList);
        }
        ++manifolds;
        ++points;
    }
    return true;
}

// The plain rebuild, for an object the world's array does not index.
void RebuildContactMapsByLookup(btDispatcher* dispatcher) {
    g_contactRebuild.previousFilled = false;
    g_contactManifolds.clear();
    g_contactPoints.clear();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        for (const btCollisionObject* object : {manifold->getBody0(), manifold->getBody1()}) {
            g_contactManifolds[object].push_back(manifold);
            std::vector<const btManifoldPoint*>& points = g_contactPoints[object];
            for (int p = 0; p < manifold->getNumContacts(); ++p)
                points.push_back(&manifold->getContactPoint(p));
        }
    }
}

// Takes the world's objects as the ones the groups are indexed by; when they are not those of the
// last rebuild, the last rebuild's groups no longer say what the maps hold.
void TakeObjects(ContactRebuildState& scratch, const btCollisionObjectArray& objects, int objectCount) {
    const auto count = static_cast<size_t>(objectCount);
    bool same = scratch.objects.size() == count;
    for (size_t i = 0; same && i < count; ++i) same = scratch.objects[i] == objects[static_cast<int>(i)];
    if (same) return;
    scratch.previousFilled = false;
    scratch.objects.resize(count);
    scratch.objectsByAddress.resize(count);
    for (size_t i = 0; i < count; ++i) {
        scratch.objects[i] = objects[static_cast<int>(i)];
        scratch.objectsByAddress[i] = static_cast<int>(i);
    }
    const ContactManifoldMap::key_compare before;
    std::sort(scratch.objectsByAddress.begin(), scratch.objectsByAddress.end(), [&](int a, int b) {
        return before(scratch.objects[static_cast<size_t>(a)], scratch.objects[static_cast<size_t>(b)]);
    });
}

}  // namespace

// The grouped rebuild; an object outside the world's array falls back to the plain one.
void RebuildContactMaps(btDynamicsWorld* world) {
    ContactRebuildState& scratch = g_contactRebuild;
    btDispatcher* dispatcher = world->getDispatcher();
    const int manifoldCount = dispatcher->getNumManifolds();
    const int objectCount = world->getNumCollisionObjects();
    const btCollisionObjectArray& objects = world->getCollisionObjectArray();
    auto indexOf = [&](const btCollisionObject* object) {
        const int index = object->getWorldArrayIndex();
        return index >= 0 && index < objectCount && objects[index] == object ? index : -1;
    };
    TakeObjects(scratch, objects, objectCount);

    std::vector<int>& groupStart = scratch.current.start;
    scratch.manifoldEntries.resize(static_cast<size_t>(manifoldCount));
    groupStart.assign(static_cast<size_t>(objectCount) + 1, 0);
    for (int i = 0; i < manifoldCount; ++i) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        ManifoldEntry& entry = scratch.manifoldEntries[static_cast<size_t>(i)];
        entry = {manifold, indexOf(manifold->getBody0()), indexOf(manifold->getBody1()),
                 manifold->getNumContacts()};
        if (entry.objectA < 0 || entry.objectB < 0) {
            RebuildContactMapsByLookup(dispatcher);
            return;
        }
        ++groupStart[static_cast<size_t>(entry.objectA) + 1];
        ++groupStart[static_cast<size_t>(entry.objectB) + 1];
    }
    for (size_t i = 0; i < static_cast<size_t>(objectCount); ++i) groupStart[i + 1] += groupStart[i];
    scratch.groupCursor.assign(groupStart.begin(), groupStart.end() - 1);
    scratch.current.slots.resize(2 * static_cast<size_t>(manifoldCount));
    for (const ManifoldEntry& entry : scratch.manifoldEntries) {
        for (const int object : {entry.objectA, entry.objectB}) {
            const int place = scratch.groupCursor[static_cast<size_t>(object)]++;
            scratch.current.slots[static_cast<size_t>(place)] = {entry.manifold, entry.pointCount};
        }
    }
    scratch.touchedObjects.clear();
    for (const int index : scratch.objectsByAddress) {
        const auto i = static_cast<size_t>(index);
        if (groupStart[i + 1] > groupStart[i]) scratch.touchedObjects.push_back(index);
    }

    if (!scratch.previousFilled || !RefillChangedLists(scratch)) {
        RefillMap(g_contactManifolds, scratch, FillManifoldList);
        RefillMap(g_contactPoints, scratch, FillPointList);
    }
    std::swap(scratch.current, scratch.previous);
    scratch.previousFilled = true;
}
