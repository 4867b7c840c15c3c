#include "FormWidgets.h"

#include <QAbstractButton>

#include <QGridLayout>
#include <QLabel>

QPushButton* NamedButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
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
                QLayoutItem* item = grid->itemAtPosition(r, c);
                const QString caption = captionOf(item);
                if (caption.isEmpty()) continue;
                nameItem(grid->itemAtPosition(r, c + 1), caption, qobject_cast<QLabel*>(item->widget()));
            }
    }
}
