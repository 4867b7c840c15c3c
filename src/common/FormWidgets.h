#pragma once
// Small builders shared by the data-entry screens: named widgets (tests find them by name) and
// the value of a drop-down box.
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

QPushButton* NamedButton(const QString& text, const char* name, QWidget* parent);
QLineEdit* NamedLineEdit(const char* name, QWidget* parent);
QComboBox* NamedCombo(const char* name, bool editable, QWidget* parent);
// Shows a value in a box: the item whose data or text is the value (added when missing), or the
// edit text of an editable box.
void SetComboValue(QComboBox* c, const QString& value);
QString ComboValue(const QComboBox* c);
// Replaces the items of an editable box, keeping its text.
void RefillCombo(QComboBox* c, const QStringList& items);

// The row of a box's "確定" (the default button, named okButton, running `ok`) and "取消"
// (cancelButton, rejecting the box), at the right.
QLayout* OkCancelRow(QDialog* box, std::function<void()> ok);

// Gives every input control of the screen's grid layouts the caption of the label to its left as
// its accessible name (and makes the label its buddy), so screen readers and desktop automation
// find it. Controls already named keep their names.
void NameControlsByLabels(QWidget* screen);

// A table to read, in a modal box with "確定": the rows under the headers, not editable.
struct ReadingTable {
    const char* name; // the box's object name; its grid is "<name>Grid"
    QString title;
    QStringList headers;
    QList<QStringList> rows;
};
void ShowReadingTable(const ReadingTable& t, QWidget* parent);
