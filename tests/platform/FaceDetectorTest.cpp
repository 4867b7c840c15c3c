// The faces of a check-in photograph, on frames composed from a real face photograph that a
// Debian package ships (the public-domain astronaut portrait of python3-skimage).
#include "platform/FaceDetector.h"
#include "FaceFrames.h"
#include "FaceSet.h"

#include <QFile>
#include <QProcess>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace
{
// The detector as the program loads it, from its module beside the program: its entry answers as
// FindFaces does, and the program itself needs no OpenCV to start.
TEST(FaceDetector, TheModuleBesideTheProgramAnswersAsTheDetector)
{
    const QString path = QStringLiteral(PRESVO_STAGE_DIR "/libpresvo_faces.so");
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Entry = int (*)(const QImage*, int*, char*, int);
    const auto entry = reinterpret_cast<Entry>(dlsym(module, "presvo_find_faces"));
    ASSERT_NE(entry, nullptr);
    const QImage frame = FaceFrame(FaceFrameKind::Two);
    int faces = 0;
    char error[64] = {};
    EXPECT_EQ(entry(&frame, &faces, error, sizeof error), static_cast<int>(FaceOutcome::Several));
    EXPECT_EQ(faces, 2);
    EXPECT_EQ(entry(nullptr, &faces, error, 4), static_cast<int>(FaceOutcome::Unchecked));
    EXPECT_EQ(QByteArray(error).size(), 3); // the reason cut to fit, with its end
    dlclose(module);
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"),
                  {QStringLiteral("-d"), QStringLiteral(PRESVO_STAGE_DIR "/Presvo")});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QByteArray needed = readelf.readAllStandardOutput();
    EXPECT_TRUE(needed.contains("libQt6Widgets")) << needed.toStdString();
    EXPECT_FALSE(needed.contains("opencv")) << needed.toStdString();
}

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
