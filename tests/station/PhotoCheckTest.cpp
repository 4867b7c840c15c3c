// The face check at the desk: it runs after the record and its banner, keeps what it found with
// the record, tells a photograph without one whole face in amber under the name, and "重拍" takes
// the photograph again and checks it again. Frames are composed from a real face photograph.
#include "records/PhotoCheck.h"
#include "FaceFrames.h"
#include "StationScreenFixture.h"
#include "common/IniFile.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>

namespace
{
class PhotoCheckTest : public StationScreenTest
{
protected:
    std::unique_ptr<StationWindow> openWithPhotos()
    {
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到拍照"), QStringLiteral("True"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("ImageFileLocationPath"),
                 db_.program.folder() + QStringLiteral("img"));
        auto w = open();
        EXPECT_TRUE(activated_);
        return w;
    }
    // Waits for the check of the record in hand; returns the code it kept.
    QString checked(StationWindow* w, QSignalSpy& spy)
    {
        if (spy.isEmpty() && !spy.wait(30000)) return QStringLiteral("(no check)");
        const QList<QVariant> done = spy.takeFirst();
        EXPECT_EQ(QueryScalar(QStringLiteral("select FaceCheck from PSIO where RID = ?"), {done[0].toInt()})
                      .toString(),
                  done[1].toString());
        EXPECT_EQ(w->faceChecksRunning(), 0);
        return done[1].toString();
    }
    QString note(StationWindow* w)
    {
        auto* n = w->findChild<QLabel*>(QStringLiteral("faceNote"));
        return n->isVisible() ? n->text() : QString();
    }
};

TEST_F(PhotoCheckTest, APhotographWithoutOneWholeFaceIsToldAndTakenAgain)
{
    auto w = openWithPhotos();
    QSignalSpy spy(w.get(), &StationWindow::photoCheckDone);
    camera_.frame = FaceFrame(FaceFrameKind::None);
    typeIdentity(w.get(), "00001");
    // The banner is there before the check: nothing of it has run on the desk's thread yet.
    EXPECT_EQ(banner(w.get()), QStringLiteral("林一\n簽到 09:31"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select FaceCheck from PSIO")).toString(), QString());
    EXPECT_EQ(checked(w.get(), spy), QStringLiteral("0"));
    EXPECT_EQ(note(w.get()), QStringLiteral("相片未見人臉，請重拍"));
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("retakeButton"))->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w->findChild<QLineEdit*>(QStringLiteral("entryField")));
    SaveScreenshot(w.get(), QStringLiteral("station-face-note"));

    // "重拍" with the trainee in front of the camera: the file replaced, the check passes.
    const QString file =
        db_.program.folder() + QStringLiteral("img/11305/1130000000101M00311305250931070KB.jpg");
    QFile before(file);
    const QByteArray old = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
    camera_.frame = FaceFrame(FaceFrameKind::One);
    Click(w.get(), "retakeButton");
    EXPECT_EQ(checked(w.get(), spy), QStringLiteral("1"));
    EXPECT_EQ(note(w.get()), QString());
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_NE(after.readAll(), old);
    EXPECT_FALSE(old.isEmpty());
    EXPECT_EQ(RecordCount(), 1);
}

TEST_F(PhotoCheckTest, EveryOutcomeIsKeptWithItsRecordAndTheSettingTurnsItOff)
{
    auto w = openWithPhotos();
    QSignalSpy spy(w.get(), &StationWindow::photoCheckDone);
    const struct {
        FaceFrameKind frame;
        const char* identity;
        const char* code;
        const char* note;
    } cases[] = {{FaceFrameKind::Two, "00001", "2", "相片中不只一人，請重拍"},
                 {FaceFrameKind::Small, "A123412345", "S", "相片人臉太小，請靠近鏡頭重拍"},
                 {FaceFrameKind::One, "B223412345", "1", ""}};
    for (const auto& c : cases) {
        camera_.frame = FaceFrame(c.frame);
        typeIdentity(w.get(), c.identity);
        EXPECT_EQ(checked(w.get(), spy), QLatin1String(c.code)) << c.identity;
        EXPECT_EQ(note(w.get()), QString::fromUtf8(c.note)) << c.identity;
    }
    w.reset();
    ExecOrThrow(QStringLiteral("delete from PSIO"), Con1());
    WriteIni(QStringLiteral("Base"), QStringLiteral("相片人臉檢查"), QStringLiteral("False"));
    w = openWithPhotos();
    camera_.frame = FaceFrame(FaceFrameKind::None);
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(w->faceChecksRunning(), 0);
    QTest::qWait(200);
    EXPECT_EQ(QueryScalar(QStringLiteral("select FaceCheck from PSIO")).toString(), QString());
    EXPECT_EQ(note(w.get()), QString());
}
} // namespace
