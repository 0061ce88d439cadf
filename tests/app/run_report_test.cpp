// The run report's check of the entity transforms: the first entity, and the frame, whose transform
// held a value that is not finite, and only that one.
#include "app/run_report.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/options.h"
#include "world/entity.h"

namespace {

// The report names the first entity, and the frame, whose transform held a value that is not a
// number or infinite, and only that one.
TEST(RunReport, NamesTheFirstTransformThatIsNotFinite) {
    const size_t before = g_entities.size();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        btVector3 origin;
        btQuaternion rotation;
    };
    const Case cases[] = {
        {{nan, 0, 0}, btQuaternion::getIdentity()},
        {{0, 0, -inf}, btQuaternion::getIdentity()},
        {{0, 0, 0}, btQuaternion(nan, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        ResetRunReport();
        AutomationOptions saved = g_automation;
        g_automation.reportFrom = 1;
        Entity fine, bad, later;
        btDefaultMotionState fineState(btTransform(btQuaternion::getIdentity(), btVector3(1, 2, 3)));
        btDefaultMotionState badState(btTransform(btQuaternion::getIdentity(), btVector3(1, 2, 3)));
        btDefaultMotionState laterState(btTransform(btQuaternion::getIdentity(), btVector3(nan, 0, 0)));
        fine.motionState = &fineState;
        bad.motionState = &badState;
        later.motionState = &laterState;
        g_entities.push_back(&fine);
        g_entities.push_back(&bad);
        NoteFrameForReport(1);
        NoteFrameForReport(2);
        EXPECT_NE(RunReportText().find("report: entity transforms: all finite\n"), std::string::npos)
            << RunReportText();

        btTransform broken;
        broken.setIdentity();
        broken.setOrigin(c.origin);
        broken.setBasis(btMatrix3x3(c.rotation));
        badState.setWorldTransform(broken);
        NoteFrameForReport(3);
        g_entities.push_back(&later);
        NoteFrameForReport(4);
        const std::string expected =
            "report: entity transforms: entity " + std::to_string(before + 1) + " not finite at frame 3\n";
        EXPECT_NE(RunReportText().find(expected), std::string::npos) << RunReportText();
        g_entities.resize(before);
        g_automation = saved;
    }
    ResetRunReport();
}

}  // namespace
