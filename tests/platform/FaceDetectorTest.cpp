// The faces of a check-in photograph, on frames composed from a real face photograph that a
// Debian package ships (the public-domain astronaut portrait of python3-skimage).
#include "platform/FaceDetector.h"
#include "FaceFrames.h"
#include "FaceSet.h"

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

// The labelled set: at least 95 % told right, and no face told in a frame without one.
TEST(FaceDetector, TheLabelledSetIsToldRight)
{
    const std::vector<LabelledFrame> set = FaceSet();
    ASSERT_GE(set.size(), 40u);
    int right = 0;
    QStringList wrong;
    for (const LabelledFrame& f : set) {
        ASSERT_FALSE(f.frame.isNull()) << f.name.toStdString();
        const FaceOutcome told = FindFaces(f.frame).outcome;
        if (told == f.label)
            ++right;
        else
            wrong << QStringLiteral("%1: %2, told %3")
                         .arg(f.name, QLatin1String(OutcomeName(f.label)), QLatin1String(OutcomeName(told)));
        if (f.label == FaceOutcome::None) {
            EXPECT_EQ(told, FaceOutcome::None) << f.name.toStdString();
        }
    }
    EXPECT_GE(right * 100, 95 * static_cast<int>(set.size()))
        << right << " of " << set.size() << " right; wrong:\n"
        << wrong.join(QLatin1Char('\n')).toStdString();
    std::printf("face set: %d of %zu right\n%s\n", right, set.size(),
                qPrintable(wrong.join(QLatin1Char('\n'))));
}
} // namespace
