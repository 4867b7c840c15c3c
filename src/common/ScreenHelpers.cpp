/*
 * Gives the screens shared services: search conditions built from marked input boxes, grid sorting
 * and export, window placement, and behaviour set once for the whole program. A box's field and a
 * grid's last sort are kept as dynamic properties on the widgets, and window geometry sits in the
 * INI section FormSize under the screen's object name. Restoring a window passes through
 * PlaceWindow() and FitRect(). The two install functions take effect only once an application
 * object exists.
 */
#include "ScreenHelpers.h"
#include "AppState.h"
#include "Browser.h"
#include "Confirm.h"
#include "DateText.h"
#include "Files.h"
#include "IniFile.h"
#include "Spreadsheet.h"
#include "SqlDialect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTranslator>
#include <QUrl>
#include <QWindow>

namespace
{
QString hintOf(const QObject* o)
{
    return o->property(filterHintProperty()).toString();
}

// Depth-first in creation order, as the screen's components are listed.
void collect(QObject* parent, QList<QWidget*>& out)
{
    // The search goes on below children without a hint, so boxes nested in group boxes or tabs are
    // found. The inner line edit of an editable combo box has no hint of its own and is not listed
    // twice.
    for (QObject* child : parent->children()) {
        if (auto* w = qobject_cast<QWidget*>(child); w && !hintOf(w).isEmpty()) out << w;
        collect(child, out);
    }
}
} // namespace

void SetFilterHint(QWidget* box, const QString& hint)
{
    box->setProperty(filterHintProperty(), hint);
}

SqlText BuildWhere(QWidget* screen, const QString& base, const QString& subBase, const QString& subField)
{
    QList<QWidget*> widgets;
    collect(screen, widgets);
    QList<FilterBox> boxes;
    // The two text edit classes are unrelated in Qt, so each needs its own cast. A hinted check
    // box adds no condition here, though ClearFilterBoxes() resets it.
    for (QWidget* w : widgets) {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            boxes << FilterBox{e->text(), hintOf(w), false};
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            boxes << FilterBox{m->toPlainText(), hintOf(w), false};
        else if (auto* t = qobject_cast<QTextEdit*>(w))
            boxes << FilterBox{t->toPlainText(), hintOf(w), false};
        else if (auto* c = qobject_cast<QComboBox*>(w))
            boxes << FilterBox{c->currentText(), hintOf(w), true};
    }
    return BuildWhereFromFilters(boxes, base, subBase, subField, SqlDialect::of(Con1()));
}

void ClearFilterBoxes(QWidget* screen)
{
    QList<QWidget*> widgets;
    collect(screen, widgets);
    // A combo box ends with no item chosen and no typed text; setEditText() has no effect on one
    // that is not editable.
    for (QWidget* w : widgets) {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->clear();
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            m->clear();
        else if (auto* t = qobject_cast<QTextEdit*>(w))
            t->clear();
        else if (auto* c = qobject_cast<QComboBox*>(w))
            c->setCurrentIndex(-1), c->setEditText(QString());
        else if (auto* b = qobject_cast<QCheckBox*>(w))
            b->setChecked(false);
    }
}

void ToggleGridSort(QTableView* grid, int column)
{
    QAbstractItemModel* model = grid->model();
    if (!model) return;
    QString field = model->headerData(column, Qt::Horizontal, Qt::UserRole).toString();
    if (field.isEmpty()) field = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // The last sort is kept on the grid as text, and the ending " DESC" means descending. An empty
    // result leaves the property and the rows as they were.
    const QString next = NextGridSort(grid->property("sortText").toString(), field);
    if (next.isEmpty()) return;
    grid->setProperty("sortText", next);
    model->sort(column, next.endsWith(QLatin1String(" DESC")) ? Qt::DescendingOrder : Qt::AscendingOrder);
}

ShownGrid ShownGridOf(QTableView* grid)
{
    ShownGrid out;
    const QAbstractItemModel* model = grid->model();
    QList<int> columns;
    // Column 0 is kept even when hidden: with 0 hidden, 1 at width 80 and 2 at width 0, the list
    // is 0, 1. The order is the model's, not that of dragged titles.
    for (int c = 0; c < model->columnCount(); ++c)
        if (c == 0 || (!grid->isColumnHidden(c) && grid->columnWidth(c) != 0)) columns << c;
    for (int c : columns)
        out.header << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c : columns)
            cells << model->data(model->index(r, c), Qt::DisplayRole).toString();
        out.rows << cells;
    }
    return out;
}

QString SaveGridAs(QTableView* grid, const QString& folder, const QString& baseName, bool spreadsheet,
                   const QStringList& numberColumns)
{
    const QString path = folder + QLatin1Char('/') + baseName +
                         (spreadsheet ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
    const ShownGrid g = ShownGridOf(grid);
    // An empty folder fails before anything is written; otherwise the path would start at the
    // root.
    const bool written = !folder.isEmpty() && ForceFolder(folder) &&
                         (spreadsheet ? WriteSpreadsheet(path, baseName, g.header, g.rows,
                                                         NumberColumns(g.header, numberColumns))
                                      : WriteCsvFile(path, g.header, g.rows, QStringLiteral(",")));
    if (!written) {
        if (appState().dialogs) appState().dialogs->error(QStringLiteral("無法寫入檔案：") + path);
        return {};
    }
    // The file is already written, so declining to open it still returns its path.
    if (ConfirmChoice(QString::number(g.rows.size()) + QStringLiteral(" 筆資料匯出 檔名為") + path +
                          QStringLiteral(" 要開啟嗎? "),
                      QStringLiteral("開啟"), QStringLiteral("取消")) &&
        appState().browser)
        appState().browser->open(QUrl::fromLocalFile(path));
    return path;
}

void SaveWindowGeometry(QWidget* screen)
{
    const QString n = screen->objectName();
    const QString s = QStringLiteral("FormSize");
    // geometry() leaves out the window frame, which matches the setGeometry() call in
    // PlaceWindow().
    const QRect g = screen->geometry();
    WriteIni(s, n + QStringLiteral("_top"), QString::number(g.top()));
    WriteIni(s, n + QStringLiteral("_left"), QString::number(g.left()));
    WriteIni(s, n + QStringLiteral("_width"), QString::number(g.width()));
    WriteIni(s, n + QStringLiteral("_height"), QString::number(g.height()));
}

namespace
{
// Room left above a window's client area for the title bar the window manager adds.
constexpr int kTitleBarRoom = 32;
} // namespace

void RestoreWindowGeometry(QWidget* screen, int top, int left, int width, int height)
{
    const QString n = screen->objectName();
    const QString s = QStringLiteral("FormSize");
    auto read = [&](const char* suffix, int def) {
        return SafeStrToInt(ReadIni(s, n + QLatin1String(suffix), QString(), QString::number(def)));
    };
    const int t = read("_top", top);
    const int l = read("_left", left);
    const int h = read("_height", height);
    const int w = read("_width", width);
    PlaceWindow(screen, QRect(l, t, w, h));
}

void PlaceWindow(QWidget* screen, const QRect& wanted)
{
    // Saved on a larger screen, a window must still fit this one: its closing and entry
    // controls never end up outside the visible area.
    QScreen* display = QGuiApplication::screenAt(wanted.center());
    // screenAt() gives null when the centre lies on no display, for example after a monitor was
    // unplugged.
    if (!display) display = QGuiApplication::primaryScreen();
    screen->setGeometry(display ? FitRect(wanted, display->availableGeometry(), kTitleBarRoom) : wanted);
}

QRect FitRect(const QRect& wanted, const QRect& area, int titleBar)
{
    // The size is cut first because the limits for x and y depend on it. With an area of 1280 x
    // 720 at 0,0, a title bar of 32 and a wanted 800 x 900 at 1000,-10, the height becomes 688, x
    // drops to 1280 - 800 = 480 and y rises to 32.
    const int w = qMin(wanted.width(), area.width());
    const int h = qMin(wanted.height(), area.height() - titleBar);
    const int x = qBound(area.left(), wanted.x(), area.left() + area.width() - w);
    const int y = qBound(area.top() + titleBar, wanted.y(), area.top() + area.height() - h);
    return QRect(x, y, w, h);
}

void HighlightActiveTab(QTabWidget* tabs)
{
    QTabBar* bar = tabs->tabBar();
    // Every tab is coloured again, which turns the one just left back to black.
    for (int i = 0; i < bar->count(); ++i)
        bar->setTabTextColor(i, i == tabs->currentIndex() ? QColor(Qt::blue) : QColor(Qt::black));
}

namespace
{
class WheelGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, the filter sees the events of other objects too, so
        // everything but a wheel over an unfocused combo box must pass on with false.
        if (event->type() != QEvent::Wheel) return false;
        auto* combo = qobject_cast<QComboBox*>(watched);
        if (!combo || combo->hasFocus()) return false;
        return true; // the wheel is dropped: a closed list never changes under a passing wheel
    }
};
} // namespace

void InstallScreenBehaviour()
{
    static WheelGuard* guard = nullptr;
    if (guard || !QCoreApplication::instance()) return;
    guard = new WheelGuard(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(guard);
}

bool InstallChineseTranslations()
{
    static QTranslator* qt = nullptr;
    if (qt || !QCoreApplication::instance()) return qt != nullptr;
    // installTranslator() does not take ownership, so the application is the parent. `qt` is set
    // only after a successful load, so a call after a failure tries again.
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qt_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    qt = t;
    return true;
}

void ShowAndPaint(QWidget* window, int maxMs)
{
    window->show();
    QElapsedTimer t;
    t.start();
    // The limit is checked between rounds, so a slow event handler can overrun it. Timers still
    // fire in here, so their slots may run before this function returns. Without a window handle
    // the loop ends at once.
    while (window->windowHandle() && !window->windowHandle()->isExposed() && t.elapsed() < maxMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
    window->repaint();
}
