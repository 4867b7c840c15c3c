// The faces of a check-in photograph, on frames composed from a real face photograph that a
// Debian package ships (the public-domain astronaut portrait of python3-skimage).
#include "platform/FaceDetector.h"
#include "FaceFrames.h"

#include <gtest/gtest.h>

namespace
{
TEST(FaceDetector, OneTwoSmallAndNoFaceAreTold)
{
    ASSERT_FALSE(FacePhotograph().isNull()) << "python3-skimage's astronaut.png is missing";
    const struct {
        const char* what;
        QImage frame;
        FaceOutcome outcome;
    } cases[] = {{"one face", FaceFrame(FaceFrameKind::One), FaceOutcome::One},
                 {"two faces", FaceFrame(FaceFrameKind::Two), FaceOutcome::Several},
                 {"a face too small", FaceFrame(FaceFrameKind::Small), FaceOutcome::TooSmall},
                 {"no face", FaceFrame(FaceFrameKind::None), FaceOutcome::None}};
    for (const auto& c : cases) {
        const FaceFinding f = FindFaces(c.frame);
        EXPECT_EQ(f.outcome, c.outcome) << c.what << ": " << f.faces << " faces " << f.error.toStdString();
    }
    EXPECT_EQ(FindFaces(QImage()).outcome, FaceOutcome::Unchecked);
}
} // namespace
