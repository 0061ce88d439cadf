// Entities: the starting list, shapes and body types, the transform layout, reset, and spawning
// by object id, bad positions included, with replies for the console alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "core/scratch_dir.h"
#include "platform/system.h"
#include "world/world_fixture.h"

namespace {

// Checks the entity functions through the globals they change, g_entities, g_dynamicsWorld and
// g_spawnables, which the fixture's InitPhysics fills before a fixture test and ShutdownPhysics
// tears down after it. EntityTest cases begin with ten entities and BareEntityTest cases with two,
// so literal indexes such as g_entities[9] depend on the order of creation. Tables of cases share
// one world within a test, so counts are compared with a value read just before the call.
// PrintCapture catches the console's lines while LogFileAndDebugConsole watches the other two
// outputs.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Lines the world prints to the console, caught for one test.
struct PrintCapture {
    // The list is static and outlives each capture, so it is emptied first; otherwise lines from
    // an earlier case would show up in the next comparison.
    PrintCapture() {
        Lines().clear();
        // The lambda captures nothing and reaches the list through the static Lines().
        SetLogSink([](const std::wstring& text, uint8_t colour) { Lines().push_back({text, colour}); });
    }
    // Sets the sink to null instead of putting back an earlier one, so captures must not be
    // nested: the end of the inner one would also cut off the outer one.
    ~PrintCapture() { SetLogSink(nullptr); }
    static std::vector<std::pair<std::wstring, uint8_t>>& Lines() {
        static std::vector<std::pair<std::wstring, uint8_t>> lines;
        return lines;
    }
};

// log.txt in a folder of its own and, as in debug mode, the debug console window on standard
// output; Finish gives back what either received.
class LogFileAndDebugConsole {
public:
    // The folder is set before OpenLogFile so that log.txt lands in the scratch folder Finish
    // reads from. Capture of standard output starts last, so what is written there while the
    // console is being created does not count.
    LogFileAndDebugConsole() {
        g_moduleDirectory = Utf8ToWide(scratch_.path.string());
        g_debugMode = true;
        OpenLogFile();
        CreateDebugConsole();
        testing::internal::CaptureStdout();
    }
    // Restores the globals when a test ends without calling Finish. Members are destroyed after
    // this body, so the scratch folder still exists while the log is read.
    ~LogFileAndDebugConsole() { Finish(); }
    // Ends the capture, closes the log before reading it back, restores both globals, and returns
    // the log's text followed by the captured output. A second call returns an empty string and
    // touches nothing.
    std::string Finish() {
        if (finished_) return "";
        finished_ = true;
        const std::string out = testing::internal::GetCapturedStdout();
        ResetDebugConsole();
        CloseLogFile();
        g_moduleDirectory = previousDirectory_;
        g_debugMode = previousDebug_;
        return scratch_.Read("log.txt") + out;
    }

private:
    ScratchDir scratch_;
    // These two initialisers run before the constructor's body, so they hold the values from
    // before it changed the globals.
    std::wstring previousDirectory_ = g_moduleDirectory;
    bool previousDebug_ = g_debugMode;
    bool finished_ = false;
};

// With the default tolerance of 0 the cells must be equal. EXPECT rather than ASSERT lets one run
// report each cell that differs. The array reference also accepts another Matrix's m.
void ExpectMatrixEq(const Matrix& actual, const float (&expected)[4][4], float tolerance = 0) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual.m[r][c], expected[r][c], tolerance) << "row " << r << ", column " << c;
        }
    }
}

using EntityTest = WorldTest;
using BareEntityTest = BareWorldTest;

// Expected values for one entity; a row's place in the table is the entity's index in g_entities.
// For boxes the dimensions are half extents, for the plane they are its normal.
struct SceneRow {
    int32_t bodyType, shapeKind, shapeType;
    Float3 dimensions;
    float mass;
    Float3 position;
};

TEST_F(EntityTest, StartingSceneHoldsTenBodiesInOrderWithTheCharacterSecond) {
    // The plane's origin is at y = -1 and its plane constant is 1, as the CreateShape test shows
    // for the same dimensions, so the ground's surface lies at -1 + 1 = 0.
    const SceneRow rows[] = {
        {kBodyStatic, kShapePlane, STATIC_PLANE_PROXYTYPE, {0, 1, 0}, 0, {0, -1, 0}},
        {kBodyCharacter, kShapeCylinder, CYLINDER_SHAPE_PROXYTYPE, {0.1f, 0.3f, 0.1f}, 100, {1, 0.3f, -1}},
        {kBodyStaticCcd, kShapeBox, BOX_SHAPE_PROXYTYPE, {0.3f, 2, 5}, 0, {-3, 1, -1}},
        {kBodyKinematic, kShapeBox, BOX_SHAPE_PROXYTYPE, {0.45f, 0.15f, 0.45f}, 0, {0, 0.5f, 0}},
        {kBodyKinematic, kShapeBox, BOX_SHAPE_PROXYTYPE, {0.45f, 0.15f, 0.45f}, 0, {3, 1, 0}},
        {kBodyKinematic, kShapeBox, BOX_SHAPE_PROXYTYPE, {0.45f, 0.15f, 0.45f}, 0, {3, 2, 2}},
        {kBodyDynamic, kShapeBox, BOX_SHAPE_PROXYTYPE, {0.3f, 0.3f, 0.3f}, 10, {0, 6, 0}},
        {kBodyDynamic, kShapeBox, BOX_SHAPE_PROXYTYPE, {0.3f, 0.3f, 0.3f}, 10, {0, 40, 0}},
        {kBodyDynamic, kShapeBox, BOX_SHAPE_PROXYTYPE, {0.3f, 0.3f, 0.3f}, 10, {0, 80, 0}},
        {kBodyDynamic, kShapeBox, BOX_SHAPE_PROXYTYPE, {0.3f, 0.3f, 0.3f}, 10, {3, 4, 2}},
    };
    // An ASSERT, because the loop below indexes rows by entity and would read past the table if
    // there were more than ten.
    ASSERT_EQ(g_entities.size(), 10u);
    EXPECT_EQ(g_dynamicsWorld->getNumCollisionObjects(), 10);
    EXPECT_EQ(g_controlledEntity, g_entities[1]);
    for (size_t i = 0; i < g_entities.size(); ++i) {
        SCOPED_TRACE("entity " + std::to_string(i));
        const Entity& e = *g_entities[i];
        const SceneRow& row = rows[i];
        EXPECT_EQ(e.world, g_dynamicsWorld);
        EXPECT_EQ(e.bodyType, row.bodyType);
        EXPECT_EQ(e.shapeKind, row.shapeKind);
        EXPECT_EQ(e.shape->getShapeType(), row.shapeType);
        // Pointers are compared, not contents: body and entity must share one shape and one motion
        // state, since Bullet writes moved poses to the body's motion state and GetTransformMatrix
        // follows the entity's.
        EXPECT_EQ(e.body->getCollisionShape(), e.shape);
        EXPECT_EQ(e.body->getMotionState(), e.motionState);
        EXPECT_FLOAT_EQ(e.mass, row.mass);
        EXPECT_FLOAT_EQ(e.dimensions.x, row.dimensions.x);
        EXPECT_FLOAT_EQ(e.dimensions.y, row.dimensions.y);
        EXPECT_FLOAT_EQ(e.dimensions.z, row.dimensions.z);
        const Float3 p = PositionOf(e);
        EXPECT_FLOAT_EQ(p.x, row.position.x);
        EXPECT_FLOAT_EQ(p.y, row.position.y);
        EXPECT_FLOAT_EQ(p.z, row.position.z);
        EXPECT_EQ(e.startTransform.getBasis(), btMatrix3x3::getIdentity());
        EXPECT_EQ(e.startTransform.getOrigin(), btVector3(row.position.x, row.position.y, row.position.z));
        // Static creation gets zero inertia; dynamic creation the shape's inertia for its mass.
        btVector3 inertia(0, 0, 0);
        // Uses the entity's own shape, so the result can be compared exactly. For a box of half
        // extent 0.3 and mass 10 it is 10 / 12 * (0.6 * 0.6 + 0.6 * 0.6) = 0.6 about each axis.
        if (row.mass > 0) e.shape->calculateLocalInertia(row.mass, inertia);
        EXPECT_EQ(e.localInertia, inertia);
    }
}

// The flags are Bullet's collision flags: 1 static, 2 kinematic, 4 no contact response, 16
// character. An angular factor of {0, 1, 0} leaves only turns about y. The ccd values are the
// motion per step above which Bullet sweeps the body, and the radius of the sphere it sweeps.
struct BodyTypeCase {
    const char* name;
    int32_t bodyType;
    int flags;
    int activation;
    float friction;
    btVector3 angularFactor;
    float ccdThreshold, sweptRadius;
};

// Each row goes through CreateDynamicEntity with the same shape and mass 1, even the static ones,
// so a difference between rows can come only from bodyType.
TEST_F(BareEntityTest, EveryBodyTypeGetsItsSettings) {
    const BodyTypeCase cases[] = {
        // Bullet puts static bodies to sleep as they join the world.
        {"static", kBodyStatic, 1, ISLAND_SLEEPING, 0.5f, {1, 1, 1}, 0, 0},
        {"static with ccd", kBodyStaticCcd, 1, ISLAND_SLEEPING, 0.5f, {1, 1, 1}, 0.15f, 0.03f},
        {"kinematic", kBodyKinematic, 2, DISABLE_DEACTIVATION, 0.5f, {1, 1, 1}, 0, 0},
        {"dynamic", kBodyDynamic, 0, ACTIVE_TAG, 0.5f, {1, 1, 1}, 0, 0},
        {"no contact", kBodyNoContact, 4, DISABLE_DEACTIVATION, 0.5f, {1, 1, 1}, 0, 0},
        {"character", kBodyCharacter, 16, DISABLE_DEACTIVATION, 0, {0, 1, 0}, 0, 0},
        {"unknown acts as dynamic", 7, 0, ACTIVE_TAG, 0.5f, {1, 1, 1}, 0, 0},
    };
    for (const BodyTypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        btTransform start;
        start.setIdentity();
        start.setOrigin(btVector3(5, 5, 5));
        // Read again for each case because the bodies pile up in one world. They all sit at (5, 5,
        // 5), which does no harm as the world is never stepped here.
        const int before = g_dynamicsWorld->getNumCollisionObjects();
        Entity* e = CreateDynamicEntity(g_dynamicsWorld, new btDefaultMotionState(start), c.bodyType,
                                        kShapeBox, {0.2f, 0.2f, 0.2f}, 1);
        ASSERT_NE(e, nullptr);
        AddEntity(e);
        EXPECT_EQ(g_dynamicsWorld->getNumCollisionObjects(), before + 1);
        EXPECT_EQ(e->body->getCollisionFlags(), c.flags);
        EXPECT_EQ(e->body->getActivationState(), c.activation);
        EXPECT_FLOAT_EQ(e->body->getFriction(), c.friction);
        EXPECT_EQ(e->body->getAngularFactor(), c.angularFactor);
        EXPECT_FLOAT_EQ(e->body->getCcdMotionThreshold(), c.ccdThreshold);
        EXPECT_FLOAT_EQ(e->body->getCcdSweptSphereRadius(), c.sweptRadius);
        EXPECT_FLOAT_EQ(e->body->getRestitution(), 0);
        EXPECT_FLOAT_EQ(e->body->getLinearDamping(), 0);
    }
}

// Needs no fixture, as shapes exist without a world. The caller owns what CreateShape returns and
// deletes it.
TEST(CreateShape, BuildsEachKindFromItsDimensionsAndNothingForOtherKinds) {
    struct Case {
        int32_t kind;
        int type;  // -1: no shape
    } cases[] = {{kShapePlane, STATIC_PLANE_PROXYTYPE},
                 {kShapeBox, BOX_SHAPE_PROXYTYPE},
                 {kShapeSphere, SPHERE_SHAPE_PROXYTYPE},
                 {kShapeCylinder, CYLINDER_SHAPE_PROXYTYPE},
                 {kShapeCapsule, CAPSULE_SHAPE_PROXYTYPE},
                 {5, -1},
                 {-1, -1}};
    for (const Case& c : cases) {
        // The loop checks types alone; which dimension feeds which property is checked shape by
        // shape below.
        btCollisionShape* shape = CreateShape(c.kind, 0.5f, 1.0f, 2.0f);
        if (c.type < 0) {
            EXPECT_EQ(shape, nullptr) << c.kind;
            continue;
        }
        ASSERT_NE(shape, nullptr) << c.kind;
        EXPECT_EQ(shape->getShapeType(), c.type) << c.kind;
        delete shape;
    }
    auto* plane = static_cast<btStaticPlaneShape*>(CreateShape(kShapePlane, 0, 1, 0));
    EXPECT_EQ(plane->getPlaneNormal(), btVector3(0, 1, 0));
    EXPECT_FLOAT_EQ(plane->getPlaneConstant(), 1.0f);
    delete plane;
    auto* box = static_cast<btBoxShape*>(CreateShape(kShapeBox, 0.5f, 1, 2));
    // The dimensions are half extents, so this box measures 1 by 2 by 4.
    EXPECT_EQ(box->getHalfExtentsWithMargin(), btVector3(0.5f, 1, 2));
    delete box;
    // A sphere takes its radius from the first dimension; the 9s would show up in the radius if
    // another one were used.
    auto* sphere = static_cast<btSphereShape*>(CreateShape(kShapeSphere, 0.5f, 9, 9));
    EXPECT_FLOAT_EQ(sphere->getRadius(), 0.5f);
    delete sphere;
    auto* capsule = static_cast<btCapsuleShape*>(CreateShape(kShapeCapsule, 0.5f, 1, 9));
    EXPECT_FLOAT_EQ(capsule->getRadius(), 0.5f);
    // The second dimension is the full length of the capsule's middle part, 1, hence the half
    // height of 0.5. With a cap of radius 0.5 at each end it is 2 tall.
    EXPECT_FLOAT_EQ(capsule->getHalfHeight(), 0.5f);
    delete capsule;
}

TEST_F(BareEntityTest, AKindWithoutAShapeMakesNoEntityAndNoBody) {
    const int before = g_dynamicsWorld->getNumCollisionObjects();
    btTransform start;
    start.setIdentity();
    EXPECT_EQ(
        CreateDynamicEntity(g_dynamicsWorld, new btDefaultMotionState(start), kBodyDynamic, 9, {1, 1, 1}, 1),
        nullptr);
    EXPECT_EQ(CreateStaticEntity(g_dynamicsWorld, new btDefaultMotionState(start), btVector3(0, 0, 0),
                                 kBodyStatic, 9, {1, 1, 1}, 0),
              nullptr);
    // Adding null changes nothing, so a creation result can be passed straight to AddEntity, as
    // the fixture's AddBox does.
    AddEntity(nullptr);
    EXPECT_EQ(g_dynamicsWorld->getNumCollisionObjects(), before);
    // The two are the ground and the character that InitPhysics makes.
    EXPECT_EQ(g_entities.size(), 2u);
}

TEST_F(BareEntityTest, TransformMatrixHasTheRotationTransposedAndTheOriginInTheLastRow) {
    btTransform start;
    start.setIdentity();
    start.setOrigin(btVector3(1, 2, 3));
    Entity* e = CreateDynamicEntity(g_dynamicsWorld, new btDefaultMotionState(start), kBodyDynamic, kShapeBox,
                                    {0.3f, 0.3f, 0.3f}, 10);
    AddEntity(e);
    const float unrotated[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    ExpectMatrixEq(GetTransformMatrix(*e), unrotated);

    // A turn of 0.5 about y: a point on +z moves toward +x, as the row-vector matrix says.
    btTransform turned(btQuaternion(btVector3(0, 1, 0), 0.5f), btVector3(1, 2, 3));
    // Only the motion state is changed, not the body, so the matrix that follows must come from
    // the motion state.
    e->motionState->setWorldTransform(turned);
    // With s about 0.479 and c about 0.878, the row vector (0, 0, 1) picks out the third row and
    // lands at (0.479, 0, 0.878).
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const float rows[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {1, 2, 3, 1}};
    ExpectMatrixEq(GetTransformMatrix(*e), rows, 1e-6f);

    // Any rotation: row i of the matrix is column i of Bullet's basis.
    const btTransform any(btQuaternion(btVector3(1, 2, 3).normalized(), 1.1f), btVector3(-4, 5, 6));
    e->motionState->setWorldTransform(any);
    // Kept for the end of the test, where it is set again to check the round trip with a rotation
    // about no single axis.
    const Matrix m = GetTransformMatrix(*e);
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) EXPECT_FLOAT_EQ(m.m[r][col], any.getBasis()[col][r]);
    }

    // SetTransformMatrix is the inverse, on the body and its motion state, velocities untouched.
    e->body->setLinearVelocity(btVector3(7, 8, 9));
    SetTransformMatrix(*e, MatrixTranslation(4, 5, 6));
    const float moved[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1}};
    ExpectMatrixEq(GetTransformMatrix(*e), moved);
    // The matrix check above reads the motion state; this one reads the body, so both must have
    // been moved.
    EXPECT_EQ(e->body->getWorldTransform().getOrigin(), btVector3(4, 5, 6));
    EXPECT_EQ(e->body->getLinearVelocity(), btVector3(7, 8, 9));
    SetTransformMatrix(*e, m);
    ExpectMatrixEq(GetTransformMatrix(*e), m.m, 1e-6f);
}

TEST_F(EntityTest, ResetPutsEveryBodyBackAtRestAndAwake) {
    // One and a half seconds of play, enough for the platforms to move and the high boxes to fall
    // some way.
    for (int i = 0; i < 90; ++i) {
        AnimatePlatforms(1.0 / 60);
        StepPhysics(1.0f / 60);
    }
    // One box thrown off the world altogether.
    SetTransformMatrix(*g_entities[9], MatrixTranslation(0, -500, 0));
    g_entities[9]->body->setLinearVelocity(btVector3(0, -80, 0));
    // Guards the test itself: this box starts at y = 40, and had it not fallen, the checks after
    // the reset would prove nothing about it.
    ASSERT_NE(PositionOf(*g_entities[7]).y, 40.0f);

    ResetAllEntities();
    for (size_t i = 0; i < g_entities.size(); ++i) {
        SCOPED_TRACE("entity " + std::to_string(i));
        const Entity& e = *g_entities[i];
        btTransform shown;
        e.motionState->getWorldTransform(shown);
        EXPECT_EQ(shown.getOrigin(), e.startTransform.getOrigin());
        EXPECT_EQ(shown.getBasis(), e.startTransform.getBasis());
        EXPECT_EQ(e.body->getWorldTransform().getOrigin(), e.startTransform.getOrigin());
        EXPECT_EQ(e.body->getLinearVelocity(), btVector3(0, 0, 0));
        EXPECT_EQ(e.body->getAngularVelocity(), btVector3(0, 0, 0));
        EXPECT_EQ(e.body->getTotalForce(), btVector3(0, 0, 0));
        // Other body types do not rest at ACTIVE_TAG: the settings test shows the static ones
        // asleep and the kinematic and character ones with deactivation disabled.
        if (e.bodyType == kBodyDynamic) {
            EXPECT_EQ(e.body->getActivationState(), ACTIVE_TAG);
        }
    }
    // A frame too short for a whole step still shows the bodies where the reset put them.
    StepPhysics(0.001f);
    // 0.001 s is below the 1/240 s step, about 0.0042 s. Bullet still writes interpolated poses to
    // the motion states then, so interpolation data left from before the reset would show here as
    // a jump.
    EXPECT_FLOAT_EQ(PositionOf(*g_entities[7]).y, 40.0f);
    EXPECT_FLOAT_EQ(PositionOf(*g_entities[9]).y, 4.0f);
}

// Result and created are separate because success does not imply a new entity: "test" succeeds and
// makes none. Printed holds the exact lines in order, each with its colour.
struct SpawnCase {
    const char* name;
    std::wstring id;
    uint32_t quantity;
    Float3 position;
    bool result;
    size_t created;
    std::vector<std::pair<std::wstring, uint8_t>> printed;
};

// The NaN case asks for two cubes yet expects one line, so a bad position is refused once per call
// and not once per object.
TEST_F(EntityTest, SpawnObjectsRunsTheFirstHandlerOfAnExactIdOrRefuses) {
    const Float3 at{1, 5, 1};
    const SpawnCase cases[] = {
        {"three cubes at one point", L"cube", 3, at, true, 3, {}},
        {"test answers twice and makes nothing",
         L"test",
         2,
         at,
         true,
         0,
         {{L"callback test\n", 1}, {L"callback test\n", 1}}},
        {"ids are case-sensitive", L"Cube", 1, at, false, 0, {{L"Unrecognized object id: 'Cube'\n", 3}}},
        {"ids match whole", L"cub", 1, at, false, 0, {{L"Unrecognized object id: 'cub'\n", 3}}},
        {"quantity 0 makes nothing and fails", L"cube", 0, at, false, 0, {}},
        {"NaN position is refused",
         L"cube",
         2,
         {kNaN, 5, 1},
         false,
         0,
         {{L"Spawn position must be finite: (nan, 5, 1)\n", 3}}},
        {"infinite position is refused",
         L"cube",
         1,
         {1, -kInfinity, 1},
         false,
         0,
         {{L"Spawn position must be finite: (1, -inf, 1)\n", 3}}},
    };
    // The replies are the console's alone: log.txt and the debug console window stay empty.
    LogFileAndDebugConsole logged;
    for (const SpawnCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case starts from an empty list, while the log and console watch
        // spans the whole table.
        PrintCapture capture;
        const size_t before = g_entities.size();
        const int bodiesBefore = g_dynamicsWorld->getNumCollisionObjects();
        EXPECT_EQ(SpawnObjects(c.id, c.quantity, c.position), c.result);
        EXPECT_EQ(g_entities.size(), before + c.created);
        EXPECT_EQ(g_dynamicsWorld->getNumCollisionObjects(), bodiesBefore + static_cast<int>(c.created));
        EXPECT_EQ(PrintCapture::Lines(), c.printed);
        // Visits just the entities this case added; for the refused cases the loop does not run.
        for (size_t i = before; i < g_entities.size(); ++i) {
            const Entity& e = *g_entities[i];
            EXPECT_EQ(e.bodyType, kBodyDynamic);
            EXPECT_EQ(e.shapeKind, kShapeBox);
            EXPECT_FLOAT_EQ(e.mass, 10);
            EXPECT_FLOAT_EQ(e.dimensions.x, 0.3f);
            // The cubes share the exact requested point: spawning adds no offset, and separating
            // them is left to the physics.
            EXPECT_EQ(e.startTransform.getOrigin(), btVector3(at.x, at.y, at.z));
        }
    }
    EXPECT_EQ(logged.Finish(), "");
}

TEST_F(EntityTest, CubesSpawnedAtOnePointArePushedApartAndRefusedSpawnsLeaveTheWorldFinite) {
    PrintCapture capture;
    EXPECT_FALSE(SpawnObjects(L"cube", 1, {kNaN, kNaN, kNaN}));
    // Calls the handler directly, so it has to refuse a non-finite position itself. The next line
    // has a good position but an id the handler does not make.
    EXPECT_FALSE(SpawnBuiltinObject(L"cube", {0, kInfinity, 0}));
    EXPECT_FALSE(SpawnBuiltinObject(L"sphere", {0, 1, 0}));
    ASSERT_TRUE(SpawnObjects(L"cube", 2, {1, 3, 1}));
    RunFrames(60);
    // The starting scene fills indexes 0 to 9, so the cubes are 10 and 11, provided the refused
    // spawns added nothing.
    const Float3 a = PositionOf(*g_entities[10]), b = PositionOf(*g_entities[11]);
    // The cubes are 0.6 wide, so their centres are at least 0.6 apart once they no longer overlap;
    // 0.5 leaves room for slight penetration.
    EXPECT_GT(std::hypot(a.x - b.x, a.y - b.y, a.z - b.z), 0.5f);
    // The whole list is checked, since a non-finite body could spread its values to others through
    // contacts.
    for (const Entity* e : g_entities) {
        const Float3 p = PositionOf(*e);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

TEST_F(BareEntityTest, InitPhysicsRegistersTestThenCube) {
    ASSERT_EQ(g_spawnables.size(), 2u);
    EXPECT_EQ(g_spawnables[0].id, L"test");
    EXPECT_EQ(g_spawnables[1].id, L"cube");
    // Both ids share one handler, which tells them apart by the id it is given.
    EXPECT_EQ(g_spawnables[0].handler, &SpawnBuiltinObject);
    EXPECT_EQ(g_spawnables[1].handler, &SpawnBuiltinObject);
    // A later duplicate never runs: the first one registered is found.
    RegisterSpawnable(L"cube", [](const std::wstring&, Float3) { return false; });
    // The duplicate returns false, so a true result shows that the first handler ran.
    EXPECT_TRUE(SpawnObjects(L"cube", 1, {0, 1, 0}));
}

}  // namespace
