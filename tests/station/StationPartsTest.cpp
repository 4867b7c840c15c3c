// The station window's parts, each on its own, without the window.
#include "GuiSupport.h"
#include "StationFakes.h"
#include "TestSupport.h"
#include "common/IniFile.h"
#include "station/StationCamera.h"
#include "station/StationKeypad.h"
#include "station/StationOutcome.h"
#include "station/StationRecent.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
QLabel* row(QWidget* host, int i)
{
    return host->findChild<QLabel*>(QStringLiteral("LabIO%1").arg(i + 1));
}

// Newest on top, older ones pushed down; a deleted record's row struck through wherever it went;
// a right click asks for its row; rows below the window's bottom hidden.
TEST(StationParts, TheRecentPanelKeepsTheNewestOnTop)
{
    TestProgram program(false);
    QWidget host;
    host.resize(980, 710);
    RecentPanel panel(&host);
    panel.place(490, 150, 500, false);
    host.show();
    panel.push({QStringLiteral("林一 簽到 09:31"), QStringLiteral("00001"), 11, QString(), false}, QString());
    panel.push({QStringLiteral("王二 簽到 09:32"), QStringLiteral("00002"), 12, QString(), false}, QString());
    panel.push({QStringLiteral("林一 已簽到 09:33"), QStringLiteral("00001"), 0, QString(), true}, QString());
    EXPECT_EQ(panel.at(0).savedId, QStringLiteral("00001"));
    EXPECT_TRUE(panel.at(0).duplicate);
    EXPECT_EQ(panel.at(2).recordRid, 11);
    EXPECT_EQ(row(&host, 2)->text(), RecentRows::shownText(panel.at(2)));
    panel.markDeleted(11);
    EXPECT_TRUE(row(&host, 2)->font().strikeOut());
    EXPECT_FALSE(row(&host, 1)->font().strikeOut());
    QSignalSpy asked(&panel, &RecentPanel::deleteAsked);
    QTest::mouseClick(row(&host, 1), Qt::RightButton);
    QTest::mouseClick(row(&host, 1), Qt::LeftButton);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toInt(), 1);
    // 500 pixels high: the rows from 522 down do not fit.
    EXPECT_TRUE(row(&host, 4)->isVisible());
    EXPECT_FALSE(row(&host, 6)->isVisible());
}
// An outcome stays its seconds, a retaken photograph holds it again, then "請刷卡"; the sound is
// played as told, and nothing breaks without a player.
TEST(StationParts, AnOutcomeStaysItsSecondsThenTheDeskIsReady)
{
    TestProgram program(false);
    QWidget host;
    FakeSound sound;
    int seconds = 5;
    OutcomePart outcome(&host, &host, &sound, [&seconds] { return seconds; });
    int replaced = 0;
    QObject::connect(&outcome, &OutcomePart::replacing, [&replaced] { ++replaced; });
    outcome.ready();
    EXPECT_FALSE(outcome.showing());
    outcome.show(ResultBanner::Kind::Recorded, QStringLiteral("林一\n簽到 09:07"));
    outcome.play(QStringLiteral("PresvoOK.wav"));
    EXPECT_EQ(outcome.banner()->kind(), ResultBanner::Kind::Recorded);
    EXPECT_EQ(sound.played, QStringList{QStringLiteral("PresvoOK.wav")});
    program.clock.advanceSeconds(4);
    outcome.resetIfStale();
    EXPECT_TRUE(outcome.showing());
    outcome.holdAgain();
    program.clock.advanceSeconds(4);
    outcome.resetIfStale();
    EXPECT_TRUE(outcome.showing()); // 8 seconds since it was shown, 4 since it was held again
    program.clock.advanceSeconds(1);
    outcome.resetIfStale();
    EXPECT_FALSE(outcome.showing());
    EXPECT_EQ(outcome.banner()->text(), QStringLiteral("請刷卡"));
    EXPECT_EQ(outcome.banner()->kind(), ResultBanner::Kind::Ready);
    EXPECT_EQ(replaced, 3);
    OutcomePart silent(&host, &host, nullptr, [] { return 1; });
    silent.play(QStringLiteral("PresvoError.wav"));
}
// No frames before the activation or without a camera; started, the grabber photographs the
// current frame and hands it over once; the resolution list opens by a double click on the
// picture, and a double click on the list keeps its choice.
TEST(StationParts, TheCameraPhotographsOnlyOnceStarted)
{
    TestProgram program(false);
    QWidget host;
    FakeCamera camera;
    CameraPart part(&host, &camera);
    host.show();
    EXPECT_FALSE(part.grabber());
    CameraPart none(&host, nullptr);
    none.runWithout();
    EXPECT_FALSE(none.grabber());
    part.start(0);
    ASSERT_TRUE(camera.started);
    const FrameGrabber grab = part.grabber();
    ASSERT_TRUE(grab);
    const QByteArray jpeg = grab(80);
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    EXPECT_EQ(part.takeLastFrame().size(), camera.frame.size());
    EXPECT_TRUE(part.takeLastFrame().isNull()); // handed over once
    int focusBack = 0;
    QObject::connect(&part, &CameraPart::focusBack, [&focusBack] { ++focusBack; });
    auto* sizes = host.findChild<QComboBox*>(QStringLiteral("sizeList"));
    QTest::mouseDClick(host.findChild<QLabel*>(QStringLiteral("videoBox")), Qt::LeftButton);
    EXPECT_TRUE(sizes->isVisible());
    EXPECT_EQ(focusBack, 1);
    sizes->setEditText(QStringLiteral("640x480"));
    QTest::mouseDClick(sizes, Qt::LeftButton);
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("影像拍照VideoSize")),
              QStringLiteral("640x480"));
    part.markMissing(); // photographs switched on in a run without one
    EXPECT_FALSE(part.grabber());
    part.stop();
    EXPECT_TRUE(camera.stopped);
}
// The keys make the identity and send it at the fifth digit; back space takes one off; the letter
// keys show only when asked for; every key gives the keyboard back.
TEST(StationParts, TheKeypadSendsAtTheFifthDigit)
{
    TestProgram program(false);
    QWidget host;
    host.resize(980, 710);
    KeypadPart keypad(&host);
    host.show();
    keypad.open(false);
    EXPECT_TRUE(keypad.isOpen());
    EXPECT_FALSE(host.findChild<QPushButton*>(QStringLiteral("keyA"))->isVisible());
    QStringList sent;
    int used = 0;
    QObject::connect(&keypad, &KeypadPart::sent, [&sent](const QString& id) { sent << id; });
    QObject::connect(&keypad, &KeypadPart::used, [&used] { ++used; });
    for (const char* k : {"key1", "key2", "key9", "keyBackSpace", "key3", "key4"})
        QTest::mouseClick(host.findChild<QPushButton*>(QString::fromLatin1(k)), Qt::LeftButton);
    EXPECT_EQ(sent, QStringList());
    QTest::mouseClick(host.findChild<QPushButton*>(QStringLiteral("key5")), Qt::LeftButton);
    EXPECT_EQ(sent, QStringList{QStringLiteral("12345")});
    EXPECT_EQ(used, 7);
    keypad.open(true);
    EXPECT_TRUE(host.findChild<QPushButton*>(QStringLiteral("keyA"))->isVisible());
    keypad.placeAt(QPoint(970, 700));
    EXPECT_EQ(keypad.geometry().bottomRight(), QPoint(969, 699));
    keypad.close();
    EXPECT_FALSE(keypad.isOpen());
}
} // namespace
