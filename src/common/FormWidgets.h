#pragma once
// Small builders shared by the data-entry screens: named widgets (tests find them by name) and
// the value of a drop-down box.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <functional>

class QTabWidget;

QPushButton* NamedButton(const QString& text, const char* name, QWidget* parent);
QLineEdit* NamedLineEdit(const char* name, QWidget* parent);
QComboBox* NamedCombo(const char* name, bool editable, QWidget* parent);
// Shows a value in a box: the item whose data or text is the value (added when missing), or the
// edit text of an editable box.
void SetComboValue(QComboBox* c, const QString& value);
QString ComboValue(const QComboBox* c);
// Replaces the items of an editable box, keeping its text.
void RefillCombo(QComboBox* c, const QStringList& items);

struct GridColumn {
    const char* field;
    const char* title;
};
// A read-only list grid on a model whose header carries each column's field name (Qt::UserRole),
// sorted by title clicks.
QTableView* MakeListGrid(const char* name, QStandardItemModel* model, const QList<GridColumn>& columns,
                         QWidget* parent);

// The list page's behaviour: a title click sorts and keeps the current row (its RID is the
// Qt::UserRole data of column 0), a click moves to a row, a double click opens the single page.
void ConnectListGrid(QTableView* grid, QStandardItemModel* model, QTabWidget* pages,
                     std::function<int()> currentRid, std::function<void(int)> goToRow);

// Gives every input control of the screen's grid layouts the caption of the label to its left as
// its accessible name (and makes the label its buddy), so screen readers and desktop automation
// find it. Controls already named keep their names.
void NameControlsByLabels(QWidget* screen);
