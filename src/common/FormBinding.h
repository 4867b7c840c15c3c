#pragma once
// The single-row form of a data screen, built from its binding table (FieldBinding.h: one line per
// field, on the rules' FieldTable of the screen's table). From that one table the form
// creates its boxes and labels, lays them out, starts editing on a clerk's typing, fills them from
// a row, reads and validates them into a row (a value that is not of its type is refused, naming
// the field and the form), sets them read-only by the editing state, and takes the code table's
// captions and visibility.
#include "FieldBinding.h"
#include "FormWidgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <vector>

template <class Row> class FormBinder
{
public:
    FormBinder(QWidget* page, std::vector<Binding<Row>> bindings) : bindings_(std::move(bindings))
    {
        for (const Binding<Row>& b : bindings_) {
            const char* name = b.name ? b.name : b.column;
            QWidget* box =
                b.kind == BoxKind::Line
                    ? static_cast<QWidget*>(NamedLineEdit(name, page))
                    : static_cast<QWidget*>(NamedCombo(name, b.kind == BoxKind::EditableCombo, page));
            QLabel* label = nullptr;
            if (b.labelled) {
                label = new QLabel(b.caption, page);
                label->setObjectName(box->objectName() + QStringLiteral("Label"));
            } else {
                box->setAccessibleName(b.caption); // one end of a span: its own name, for screen readers
            }
            boxes_.push_back(box);
            labels_.push_back(label);
        }
    }

    QWidget* box(const char* column) const { return boxes_[indexOf(column)]; }
    QLineEdit* line(const char* column) const { return qobject_cast<QLineEdit*>(box(column)); }
    QComboBox* combo(const char* column) const { return qobject_cast<QComboBox*>(box(column)); }
    QLabel* label(const char* column) const { return labels_[indexOf(column)]; }

    // Label and box side by side, `perRow` fields a row, from the grid's row `firstRow` on (a form
    // of labelled fields; a screen with spans places the boxes and labels itself).
    void layOut(QGridLayout* grid, int perRow = 2, int firstRow = 0) const
    {
        for (int i = 0; i < int(boxes_.size()); ++i) {
            if (labels_[i]) grid->addWidget(labels_[i], firstRow + i / perRow, (i % perRow) * 2);
            grid->addWidget(boxes_[i], firstRow + i / perRow, (i % perRow) * 2 + 1);
        }
    }

    // `edited` runs when a clerk types into a box or picks from a list (never when a row is shown).
    void onEdited(QObject* context, const std::function<void()>& edited) const
    {
        for (QWidget* box : boxes_) {
            if (auto* e = qobject_cast<QLineEdit*>(box)) {
                QObject::connect(e, &QLineEdit::textEdited, context, edited);
            } else if (auto* c = qobject_cast<QComboBox*>(box)) {
                if (c->lineEdit()) QObject::connect(c->lineEdit(), &QLineEdit::textEdited, context, edited);
                QObject::connect(c, &QComboBox::activated, context, edited);
            }
        }
    }

    void fill(const Row& row, bool inserting) const
    {
        for (int i = 0; i < int(bindings_.size()); ++i) {
            const Binding<Row>& b = bindings_[i];
            const QString text = b.shownText ? b.shownText(row, inserting) : row.*(b.member);
            if (auto* e = qobject_cast<QLineEdit*>(boxes_[i]))
                e->setText(text);
            else
                SetComboValue(qobject_cast<QComboBox*>(boxes_[i]), text);
        }
    }

    // The boxes that may be typed into now read into the row, each as a value of its type. The
    // first that is not is refused: its message (naming the field by its label and the form it
    // expects), the row as it was for that field and the focus on its box.
    // With `check` false the texts are taken as they stand (a preview of the form, never saved).
    QString read(Row& row, bool inserting, bool check = true) const
    {
        for (int i = 0; i < int(bindings_.size()); ++i) {
            const Binding<Row>& b = bindings_[i];
            if (!typedInto(b, inserting)) continue;
            QString typed = textOf(boxes_[i]);
            if (b.upper) typed = typed.toUpper();
            if (!check) {
                row.*(b.member) = typed.trimmed();
                continue;
            }
            const FieldValue v = ReadFieldValue(b.type, typed, b.width);
            if (!v.ok()) {
                boxes_[i]->setFocus();
                return FieldRefusal(labels_[i] ? labels_[i]->text() : b.caption, v.refusal);
            }
            row.*(b.member) = v.value;
        }
        return {};
    }

    // Read-only by the state: a field typed only into a new row is open while one is typed; the
    // others while a row is edited or shown for editing (`open`); fields shown only, never.
    void setEditable(bool open, bool inserting) const
    {
        for (int i = 0; i < int(bindings_.size()); ++i) {
            const bool on = bindings_[i].editable == Editable::Always     ? open
                            : bindings_[i].editable == Editable::OnInsert ? inserting
                                                                          : false;
            if (auto* e = qobject_cast<QLineEdit*>(boxes_[i]))
                e->setReadOnly(!on);
            else if (auto* c = qobject_cast<QComboBox*>(boxes_[i]))
                c->setEnabled(on || c->isEditable());
        }
    }

    // The code table's caption and visibility of each field, by its column.
    void applyCaptions(const std::function<FieldCaption(const QString& column)>& captionOf) const
    {
        for (int i = 0; i < int(bindings_.size()); ++i) {
            if (!labels_[i]) continue;
            const FieldCaption c = captionOf(QString::fromUtf8(bindings_[i].column));
            boxes_[i]->setVisible(c.shown);
            labels_[i]->setVisible(c.shown);
            labels_[i]->setText(c.caption.isEmpty() ? bindings_[i].caption : c.caption);
        }
    }

    // The captions of the fields whose values differ between the two rows (what a save changed).
    QStringList changed(const Row& before, const Row& after) const
    {
        QStringList out;
        for (const Binding<Row>& b : bindings_)
            if (before.*(b.member) != after.*(b.member)) out << b.caption;
        return out;
    }

    const std::vector<QWidget*>& boxes() const { return boxes_; }

private:
    int indexOf(const char* column) const
    {
        for (int i = 0; i < int(bindings_.size()); ++i)
            if (qstrcmp(bindings_[i].column, column) == 0) return i;
        qFatal("FormBinder: no field %s", column);
    }
    static bool typedInto(const Binding<Row>& b, bool inserting)
    {
        return b.editable == Editable::Always || b.editable == Editable::ByButton ||
               (b.editable == Editable::OnInsert && inserting);
    }
    static QString textOf(QWidget* box)
    {
        if (auto* e = qobject_cast<QLineEdit*>(box)) return e->text();
        return ComboValue(qobject_cast<QComboBox*>(box));
    }

    std::vector<Binding<Row>> bindings_;
    std::vector<QWidget*> boxes_;
    std::vector<QLabel*> labels_;
};
