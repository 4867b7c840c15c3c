#pragma once
#include "Sql.h"
#include <QRect>

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;
class QTableView;
class QTabWidget;

// Filter boxes of a search screen are the line edits, text edits and combo boxes that carry the
// dynamic property "filterHint" (the field it filters); they are visited in creation order.
inline const char* filterHintProperty()
{
    return "filterHint";
}
void SetFilterHint(QWidget* box, const QString& hint);
SqlText BuildWhere(QWidget* screen, const QString& base, const QString& subBase = QString(),
                   const QString& subField = QString());
void ClearFilterBoxes(QWidget* screen);

// Title click on a grid: sorts by the column, a second click on the same title descending.
// The field name is the header's Qt::UserRole data, else its display text.
void ToggleGridSort(QTableView* grid, int column);

// The grid's visible columns (the first always) and its rows, as shown.
struct ShownGrid {
    QStringList header;
    QList<QStringList> rows;
};
ShownGrid ShownGridOf(QTableView* grid);
// "存成 CSV" and "存成 Excel" of a screen's grid: the file "<folder>/<baseName>.csv" or ".xlsx"
// (the columns named in `numberColumns` as numbers), then the question whether to open it.
// Returns the file written, empty when it could not be (the message was given).
QString SaveGridAs(QTableView* grid, const QString& folder, const QString& baseName, bool spreadsheet,
                   const QStringList& numberColumns = {});

void SaveWindowGeometry(QWidget* screen);
// Restores the saved geometry, fitted into the available area of the screen it lands on.
void RestoreWindowGeometry(QWidget* screen, int top, int left, int width, int height);
// Puts the window at the rectangle, fitted into the available area of the screen it lands on.
void PlaceWindow(QWidget* screen, const QRect& wanted);
// The rectangle moved and shrunk to lie inside the area, with room for a title bar above it.
QRect FitRect(const QRect& wanted, const QRect& area, int titleBar);
void HighlightActiveTab(QTabWidget* tabs);
// Program-wide behaviour of the screens: a drop-down list takes the mouse wheel only when it has
// the focus, so a wheel turned over a form never changes a setting unseen. Call once at start.
void InstallScreenBehaviour();
// Qt's own texts (print preview, dialog buttons, the line edit's menu, key names) in Traditional
// Chinese, from the system's Qt translations; false when they are not installed.
bool InstallChineseTranslations();
// Shows the window and lets it reach the screen and paint (at most `maxMs`), before slow work
// that follows; keys and clicks of that moment wait in the queue.
void ShowAndPaint(QWidget* window, int maxMs);
