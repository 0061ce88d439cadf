// The contact maps, rebuilt after every internal step. With thousands of manifolds, looking objects
// up manifold by manifold and reading Bullet's scattered manifolds more than once cost as much as
// the step itself; so each manifold is read once into a compact list, grouped by its objects' world
// index (a counting sort, which keeps dispatcher order), and both maps are refilled in one ordered
// walk. They come out as if every manifold had been appended to them in turn.
#include "world/contact_maps.h"

#include <algorithm>
#include <vector>

ContactManifoldMap g_contactManifolds;
ContactPointMap g_contactPoints;

namespace {

// One manifold as the rebuild needs it, read from Bullet's storage once.
struct ManifoldEntry {
    const btPersistentManifold* manifold;
    int objectA, objectB;  // the objects' indices in the world
    int pointCount;
};

// Scratch of the rebuild, kept from step to step so that a warmed-up step allocates nothing.
struct ContactRebuildState {
    std::vector<ManifoldEntry> manifoldEntries;            // the manifolds in dispatcher order
    std::vector<int> groupStart;                           // where each object's group starts, then the end
    std::vector<int> groupCursor;                          // the next free place in each group while filling
    std::vector<const ManifoldEntry*> groupedEntries;      // grouped by object, dispatcher order within each
    std::vector<const btCollisionObject*> touchedObjects;  // the objects that have a group, in map order
};
ContactRebuildState g_contactRebuild;

// Makes map hold exactly the keys of keys (sorted as the map sorts), each value refilled by fill.
// Entries that stay keep their storage; the walk never searches the tree.
template <typename Map, typename Fill>
void RefillMap(Map& map, const std::vector<const btCollisionObject*>& keys, Fill fill) {
    const typename Map::key_compare before;
    auto it = map.begin();
    for (const btCollisionObject* key : keys) {
        while (it != map.end() && before(it->first, key)) it = map.erase(it);
        if (it == map.end() || it->first != key) it = map.emplace_hint(it, key, typename Map::mapped_type{});
        fill(key, it->second);
        ++it;
    }
    map.erase(it, map.end());
}

// The plain rebuild, for an object the world's array does not index.
void RebuildContactMapsByLookup(btDispatcher* dispatcher) {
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

}  // namespace

// The ordered rebuild; an object outside the world's array falls back to the plain one.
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

    scratch.manifoldEntries.resize(static_cast<size_t>(manifoldCount));
    scratch.groupStart.assign(static_cast<size_t>(objectCount) + 1, 0);
    for (int i = 0; i < manifoldCount; ++i) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        ManifoldEntry& entry = scratch.manifoldEntries[static_cast<size_t>(i)];
        entry = {manifold, indexOf(manifold->getBody0()), indexOf(manifold->getBody1()),
                 manifold->getNumContacts()};
        if (entry.objectA < 0 || entry.objectB < 0) {
            RebuildContactMapsByLookup(dispatcher);
            return;
        }
        ++scratch.groupStart[static_cast<size_t>(entry.objectA) + 1];
        ++scratch.groupStart[static_cast<size_t>(entry.objectB) + 1];
    }
    scratch.touchedObjects.clear();
    for (size_t i = 0; i < static_cast<size_t>(objectCount); ++i) {
        if (scratch.groupStart[i + 1] > 0) scratch.touchedObjects.push_back(objects[static_cast<int>(i)]);
        scratch.groupStart[i + 1] += scratch.groupStart[i];
    }
    scratch.groupCursor.assign(scratch.groupStart.begin(), scratch.groupStart.end() - 1);
    scratch.groupedEntries.resize(2 * static_cast<size_t>(manifoldCount));
    for (const ManifoldEntry& entry : scratch.manifoldEntries) {
        for (const int object : {entry.objectA, entry.objectB}) {
            const int place = scratch.groupCursor[static_cast<size_t>(object)]++;
            scratch.groupedEntries[static_cast<size_t>(place)] = &entry;
        }
    }
    std::sort(scratch.touchedObjects.begin(), scratch.touchedObjects.end(),
              ContactManifoldMap::key_compare());

    auto group = [&](const btCollisionObject* object) {
        const auto index = static_cast<size_t>(object->getWorldArrayIndex());
        return std::pair{scratch.groupedEntries.begin() + scratch.groupStart[index],
                         scratch.groupedEntries.begin() + scratch.groupStart[index + 1]};
    };
    RefillMap(g_contactManifolds, scratch.touchedObjects, [&](const btCollisionObject* object, auto& list) {
        const auto [first, last] = group(object);
        list.clear();
        for (auto it = first; it != last; ++it) list.push_back((*it)->manifold);
    });
    RefillMap(g_contactPoints, scratch.touchedObjects, [&](const btCollisionObject* object, auto& list) {
        const auto [first, last] = group(object);
        list.clear();
        for (auto it = first; it != last; ++it) {
            for (int p = 0; p < (*it)->pointCount; ++p) list.push_back(&(*it)->manifold->getContactPoint(p));
        }
    });
}
