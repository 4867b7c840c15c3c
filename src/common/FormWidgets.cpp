/*
 * Builds named Qt controls and small dialog parts, moves values in and out of drop-down boxes, and
 * names controls for screen readers. SetComboValue and ComboValue mirror each other: an editable
 * box works by its edit text, a fixed one by item data before item text. The dialog helpers build
 * their buttons through NamedButton. NameControlsByLabels reads finished grid layouts, so it must
 * run after a screen has placed its controls.
 */
#include "FormWidgets.h"

#include <QAbstractButton>

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <string>

QPushButton* NamedButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    // A dialog's push buttons are auto-default unless told otherwise, so Enter would press the
    // focused one; with this off, Enter goes to the button made default explicitly.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* NamedLineEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    return e;
}

QComboBox* NamedCombo(const char* name, bool editable, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromUtf8(name));
    c->setEditable(editable);
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

void SetComboValue(QComboBox* c, const QString& value)
{
    if (c->isEditable()) {
        c->setEditText(value);
        return;
    }
    int i = c->findData(value);
    if (i < 0) i = c->findText(value);
    if (i < 0) {
        // Stored as text and data alike, so ComboValue gives the same value back; added to three
        // items it gets index 4 - 1 = 3.
        c->addItem(value, value);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

QString ComboValue(const QComboBox* c)
{
    if (c->isEditable()) return c->currentText();
    const QVariant d = c->currentData();
    return d.isValid() ? d.toString() : c->currentText();
}

void RefillCombo(QComboBox* c, const QStringList& items)
{
    // Taken before clear(), which also empties the edit line; addItems() may then select the first
    // item, so the text is put back last.
    const QString text = c->currentText();
    c->clear();
    c->addItems(items);
    c->setEditText(text);
}

namespace
{
QString captionOf(QLayoutItem* item)
{
    if (!item || !item->widget()) return {};
    if (auto* l = qobject_cast<QLabel*>(item->widget())) return l->text().trimmed();
    if (auto* b = qobject_cast<QPushButton*>(item->widget()); b && b->isFlat())
        return b->text().trimmed(); // a flat button standing as a label
    return {};
}

void nameItem(QLayoutItem* item, const QString& caption, QLabel* label)
{
    if (!item) return;
    if (QWidget* w = item->widget()) {
        // Compared exactly, because a qobject_cast to QWidget would also match a line edit or any
        // other subclass.
        if (w->metaObject() == &QWidget::staticMetaObject && w->layout()) {
            nameItem(w->layout(), caption, nullptr); // a plain box holding several controls
            return;
        }
        if (!w->accessibleName().isEmpty() || qobject_cast<QLabel*>(w)) return;
        // A check box or button with a caption of its own keeps it as its name (six check-in
        // type boxes in one row must be told apart); the row's label then describes it.
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().trimmed().isEmpty()) {
            if (w->accessibleDescription().isEmpty()) w->setAccessibleDescription(caption);
            return;
        }
        w->setAccessibleName(caption);
        if (label) label->setBuddy(w);
        return;
    }
    // Nested controls share the caption but get no buddy, for a label holds just one; a spacer has
    // neither widget nor layout and is passed over.
    if (QLayout* inner = item->layout())
        for (int i = 0; i < inner->count(); ++i)
            nameItem(inner->itemAt(i), caption, nullptr);
}
} // namespace

void NameControlsByLabels(QWidget* screen)
{
    for (QGridLayout* grid : screen->findChildren<QGridLayout*>()) {
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c + 1 < grid->columnCount(); ++c) {
                // Each cell is tried as the caption of its right neighbour: four columns give the
                // pairs 0-1, 1-2 and 2-3. An empty cell yields null, which captionOf turns into no
                // caption.
                QLayoutItem* item = grid->itemAtPosition(r, c);
                const QString caption = captionOf(item);
                if (caption.isEmpty()) continue;
                nameItem(grid->itemAtPosition(r, c + 1), caption, qobject_cast<QLabel*>(item->widget()));
            }
    }
}

void ShowReadingTable(const ReadingTable& t, QWidget* parent)
{
    QDialog d(parent);
    d.setObjectName(QString::fromLatin1(t.name));
    d.setWindowTitle(t.title);
    auto* table = new QTableWidget(static_cast<int>(t.rows.size()), static_cast<int>(t.headers.size()), &d);
    table->setObjectName(QString::fromLatin1(t.name) + QStringLiteral("Grid"));
    table->setHorizontalHeaderLabels(t.headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < t.rows.size(); ++i)
        for (int c = 0; c < t.rows[i].size(); ++c)
            table->setItem(i, c, new QTableWidgetItem(t.rows[i][c]));
    table->resizeColumnsToContents();
    auto* ok = NamedButton(QStringLiteral("確定"), (std::string(t.name) + "Close").c_str(), &d);
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(table);
    layout->addWidget(ok, 0, Qt::AlignRight);
    d.resize(760, 320);
    d.exec();
}

QLayout* OkCancelRow(QDialog* box, std::function<void()> ok)
{
    auto* okButton = NamedButton(QStringLiteral("確定"), "okButton", box);
    auto* cancel = NamedButton(QStringLiteral("取消"), "cancelButton", box);
    okButton->setDefault(true);
    // The callback must close the box itself; nothing here accepts it, so a failed check can leave
    // it open.
    QObject::connect(okButton, &QPushButton::clicked, box, std::move(ok));
    QObject::connect(cancel, &QPushButton::clicked, box, &QDialog::reject);
    // Has no parent until the caller adds it to a layout; the buttons already belong to the box.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(okButton);
    row->addWidget(cancel);
    return row;
}
