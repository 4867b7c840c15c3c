/*
 * Drives the station window through its own widgets, on a seeded class and at a fixed time. SetUp
 * prepares the database, the settings and the clock before open() builds, shows and activates the
 * window; tests then type into the entry field and read labels and panels back by object name. The
 * window is given pointers to the fixture's fakes, so it must be destroyed before the fixture.
 */
#pragma once
// The station window offscreen on today's class, with its devices replaced, as the screen tests
// drive it.
#include "GuiSupport.h"
#include "StationFakes.h"
#include "StationFixture.h"
#include "classes/RegistrantEditor.h"
#include "common/RowTableModel.h"
#include "station/StationPanels.h"
#include "station/StationWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <memory>

// A check-in by hand in the open registration editor: a double click on the person's empty
// check-in time.
inline void CheckInByHand(QWidget* editor, const QString& name)
{
    // The casts are unchecked: the editor must be a RegistrantEditor, and the first table view
    // found in it must show a RowTableModel.
    auto* model = static_cast<RowTableModel*>(editor->findChild<QTableView*>()->model());
    int column = -1;
    // The column is looked up by field name, so the helper does not depend on the order of
    // columns.
    for (int c = 0; c < model->columns().size(); ++c)
        if (model->columns()[c].field == QLatin1String("CalIoTime")) column = c;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->text(r, QStringLiteral("NAME")) == name)
            static_cast<RegistrantEditor*>(editor)->gridDoubleClicked(r, column);
}

class StationScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(db_.error, QString());
        SeedStationClass();
        WriteIni(QStringLiteral("Base"), QStringLiteral("Company Name"), QStringLiteral("澄川訓練中心"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("IOKeyboard"), QStringLiteral("True"));
        clock().set(QDateTime(QDate(2024, 5, 25), QTime(9, 31, 7)));
        // The fake server works from the same clock as the program, so moving that clock moves
        // both.
        server_.clock = &clock();
    }

    FixedClock& clock() { return db_.program.clock; }
    ScriptedDialogs& dialogs() { return db_.program.dialogs; }

    std::unique_ptr<StationWindow> open()
    {
        auto w = std::make_unique<StationWindow>(StationServices{&camera_, &sound_, &server_, &setter_});
        w->resize(1000, 740);
        w->show();
        // The result is kept in a member because open() already returns the window.
        activated_ = w->activate();
        return w;
    }

    void typeIdentity(StationWindow* w, const char* text)
    {
        auto* entry = w->findChild<QLineEdit*>(QStringLiteral("entryField"));
        // Cleared first, because keyClicks adds to whatever the field still holds.
        entry->clear();
        QTest::keyClicks(entry, QString::fromLatin1(text));
        QTest::keyClick(entry, Qt::Key_Return);
    }

    QString row(StationWindow* w, int i)
    {
        return w->findChild<QLabel*>(QStringLiteral("LabIO%1").arg(i))->text();
    }

    // The message shown in the station window, empty when none shows.
    QString notice(StationWindow* w)
    {
        auto* panel = w->findChild<QWidget*>(QStringLiteral("noticePanel"));
        // isVisible is also false while a parent is hidden, so the window must be shown first, as
        // open() does.
        return panel->isVisible() ? w->findChild<QLabel*>(QStringLiteral("noticeText"))->text() : QString();
    }
    // The result banner's text, empty when it is hidden.
    QString banner(StationWindow* w)
    {
        auto* b = w->findChild<ResultBanner*>(QStringLiteral("resultBanner"));
        return b->isVisible() ? b->text() : QString();
    }
    ResultBanner::Kind bannerKind(StationWindow* w)
    {
        return w->findChild<ResultBanner*>(QStringLiteral("resultBanner"))->kind();
    }
    int row1Font(StationWindow* w)
    {
        return w->findChild<QLabel*>(QStringLiteral("LabIO1"))->font().pixelSize();
    }
    bool reminderShown(StationWindow* w)
    {
        return w->findChild<QWidget*>(QStringLiteral("reminderPanel"))->isVisible();
    }

    TestDatabase db_{Engine::Sqlite};
    FakeCamera camera_;
    FakeSound sound_;
    FakeServer server_;
    FakeSetter setter_;
    bool activated_ = false;
};
