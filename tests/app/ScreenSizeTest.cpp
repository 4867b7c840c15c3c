// Every screen fits a 1280×800 screen, and 1024×768 scrolled: opened at that size, its window
// is no larger and nothing of it stands outside (what scrolls inside a scroll area excepted).
#include "GuiSupport.h"
#include "TestSupport.h"
#include "admin/AdminMenu.h"
#include "admin/BackupScreen.h"
#include "admin/SettingsEditor.h"
#include "admin/UpdateScreen.h"
#include "classes/ClassEditor.h"
#include "classes/LessonEditor.h"
#include "classes/RegistrantEditor.h"
#include "help/HelpScreen.h"
#include "records/RecordsBrowser.h"
#include "records/ReviewWall.h"
#include "reports/BoardWindow.h"
#include "reports/HoursExplainedScreen.h"
#include "reports/ReportScreen.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{
const QString kClassKey = QStringLiteral("1130000000101");

// The parts of `w` outside its window, by name.
QStringList OutsideTheWindow(QWidget* w)
{
    QStringList out;
    // The search goes through all levels of children, so a widget deep inside a group box is
    // measured too.
    for (QWidget* c : w->findChildren<QWidget*>()) {
        // Parts hidden within the window take no room on it, and a child that is a window of its
        // own is not placed inside this one.
        if (!c->isVisibleTo(w) || c->isWindow()) continue;
        bool scrolled = false;
        // The climb starts at the parent, so a scroll area is itself measured while its contents
        // are passed over. It stops before w.
        for (QWidget* p = c->parentWidget(); p && p != w && !scrolled; p = p->parentWidget())
            scrolled = qobject_cast<QAbstractScrollArea*>(p) != nullptr;
        if (scrolled) continue;
        // The position is turned into the window's coordinates, as a child knows only its place in
        // its parent. A part 100 wide at x = 1200 ends at 1300 and is outside a window of 1280.
        const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
        if (!w->rect().contains(r))
            out << (c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className())
                                              : c->objectName());
    }
    return out;
}

TEST(ScreenSize, EveryScreenFitsTheSmallScreensOfAVenue)
{
    TestDatabase db{Engine::Sqlite};
    ASSERT_EQ(db.error, QString());
    SeedClass(OneDayClass());
    // Functions, not widgets: each screen is built afresh for each size, once the class is in the
    // database.
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> screens{
        {"講習選定", [] { return new ClassEditor; }},
        {"學員", [] { return new RegistrantEditor(kClassKey); }},
        {"課程", [] { return new LessonEditor; }},
        {"刷卡明細資料", [] { return new RecordsBrowser(QStringLiteral("11300000001"), kClassKey); }},
        {"列印作業", [] { return new ReportScreen(kClassKey); }},
        {"核定時數說明", [] { return new HoursExplainedScreen(kClassKey, QString()); }},
        {"相片審查", [] { return new ReviewWall(kClassKey); }},
        {"出席看板", [] { return new BoardWindow(kClassKey); }},
        {"系統管理作業", [] { return new AdminMenu; }},
        {"系統設定", [] { return new SettingsEditor; }},
        {"資料庫備份", [] { return new BackupScreen; }},
        {"版本更新", [] { return new UpdateScreen; }},
        {"說明", [] { return new HelpScreen; }},
    };
    for (const QSize screen : {QSize(1280, 800), QSize(1024, 768)})
        for (const auto& [name, make] : screens) {
            std::unique_ptr<QWidget> w(make());
            w->resize(screen);
            w->show();
            // Layouts are settled when the window is shown and its events are handled, so
            // measuring comes after both. A screen whose minimum size is larger than the one asked
            // for stays larger, which the next two checks catch.
            QApplication::processEvents();
            EXPECT_LE(w->width(), screen.width()) << name << " on " << screen.width();
            EXPECT_LE(w->height(), screen.height()) << name << " on " << screen.width();
            EXPECT_EQ(OutsideTheWindow(w.get()), QStringList()) << name << " on " << screen.width();
        }
}
} // namespace
