#pragma once
// The record-editing controller of the data screens: one table per screen that maps the columns
// of its database table to the fields of its row type, and the editing of one row at a time
// (row buffer, states, navigation, save, cancel, delete and close with their confirmations).
// No widgets: a screen fills its form from the buffer, reads its form into a row and renders
// the states; the questions go through the dialogs seam.
#include "AppState.h"
#include "Changes.h"
#include "Confirm.h"
#include "Dialogs.h"
#include "FieldBinding.h"
#include "Sql.h"

#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

// The columns of one table and the fields of the row type Row, named once. Row has `int RID`
// (0 while the row is not saved). The order of the fields is the order of the columns in every
// statement, so no list can drift from another.
template <class Row> class FieldTable
{
public:
    struct Field {
        QString column;
        std::function<QVariant(const Row&)> read;
        std::function<void(Row&, const QVariant&)> assign;
        std::optional<Binding<Row>> form = std::nullopt; // how the editor's form shows it, if it does
    };

    FieldTable(QString table, std::initializer_list<Field> fields) : table_(std::move(table)), fields_(fields)
    {
    }

    // A text column; the value is written as the field holds it.
    static Field text(const char* column, QString Row::*member)
    {
        return {QString::fromUtf8(column), [member](const Row& r) { return QVariant(r.*member); },
                [member](Row& r, const QVariant& v) { r.*member = v.toString(); }};
    }
    // A text column with its box on the editor's form (its column and member filled in here).
    static Field text(const char* column, QString Row::*member, Binding<Row> form)
    {
        Field f = text(column, member);
        form.column = column;
        form.member = member;
        f.form = form;
        return f;
    }
    // A text column that is never NULL: an empty field is written as empty text.
    static Field textNotNull(const char* column, QString Row::*member)
    {
        return {QString::fromUtf8(column),
                [member](const Row& r) {
                    return QVariant((r.*member).isNull() ? QString(0, QChar()) : r.*member);
                },
                [member](Row& r, const QVariant& v) { r.*member = v.toString(); }};
    }
    static Field integer(const char* column, int Row::*member)
    {
        return {QString::fromUtf8(column), [member](const Row& r) { return QVariant(r.*member); },
                [member](Row& r, const QVariant& v) { r.*member = v.toInt(); }};
    }
    // A Boolean column: read as null (not set) or a Boolean; written as a Boolean.
    static Field flag(const char* column, QVariant Row::*member)
    {
        return {QString::fromUtf8(column), [member](const Row& r) { return QVariant((r.*member).toBool()); },
                [member](Row& r, const QVariant& v) {
                    r.*member = v.isNull() ? QVariant() : QVariant(v.toBool());
                }};
    }

    const QString& table() const { return table_; }
    // The form's binding table: the fields that show on the editor's form, in their order.
    std::vector<Binding<Row>> form() const
    {
        std::vector<Binding<Row>> out;
        for (const Field& f : fields_)
            if (f.form) out.push_back(*f.form);
        return out;
    }
    QStringList columns() const
    {
        QStringList out;
        for (const Field& f : fields_)
            out << f.column;
        return out;
    }
    // "RID, col1, col2, …" for a select.
    QString selectList() const { return QStringLiteral("RID, ") + columns().join(QStringLiteral(", ")); }
    QVariantList values(const Row& row) const
    {
        QVariantList out;
        for (const Field& f : fields_)
            out << f.read(row);
        return out;
    }
    Row fromRecord(const QSqlRecord& r) const
    {
        Row row;
        row.RID = r.value(QStringLiteral("RID")).toInt();
        for (const Field& f : fields_)
            f.assign(row, r.value(f.column));
        return row;
    }
    // The row of that id; an empty row when there is none.
    Row load(int rid) const
    {
        const QList<QSqlRecord> rows =
            QueryRows(QStringLiteral("select %1 from %2 where RID = ?").arg(selectList(), table_), {rid});
        return rows.isEmpty() ? Row() : fromRecord(rows.first());
    }
    // Inserts (RID 0; the row then takes its new id) or updates the row. Throws DbError.
    void save(Row& row) const
    {
        SaveRowByRid(table_, columns(), values(row), row.RID);
        AnnounceChange({table_, QString(), {row.RID}});
    }
    void remove(int rid) const
    {
        ExecOrThrow(QStringLiteral("delete from %1 where RID = ?").arg(table_), Con1(), {rid});
        AnnounceChange({table_, QString(), {rid}});
    }

private:
    QString table_;
    std::vector<Field> fields_;
};

// One screen's editing of the rows of its list. The list itself (a grid's model) stays the
// screen's: the controller asks for its size and for the id at a position.
template <class Row> class RecordEditor
{
public:
    enum class State { Browse, Edit, Insert };

    struct Screen {
        std::function<int()> rowCount;
        std::function<int(int row)> ridAt;
        std::function<Row(int rid)> load;
        // The defaults of a new row.
        std::function<Row()> newRow = [] { return Row(); };
        // The checks and adjustments before saving: the refusing message, or empty.
        std::function<QString(Row&)> prepare = [](Row&) { return QString(); };
        // Writes the row (and what goes with it). Throws DbError.
        std::function<void(Row&)> save;
        std::function<void(int rid)> remove;
        // Shows the buffer in the form (after moving, cancelling, starting a new row).
        std::function<void(const Row&)> show = [](const Row&) {};
        // The states changed: enable and disable the buttons.
        std::function<void()> stateChanged = [] {};
        // Questions before giving up unsaved changes; an empty text gives them up without asking.
        QString cancelQuestion;
        QString closeQuestion;
    };

    explicit RecordEditor(Screen screen) : s_(std::move(screen)) {}

    State state() const { return state_; }
    bool editing() const { return state_ != State::Browse; }
    int row() const { return row_; }
    // The row being shown or edited (the buffer).
    const Row& current() const { return current_; }
    Row& buffer() { return current_; }

    bool canMoveBack() const { return !editing() && row_ > 0; }
    bool canMoveOn() const { return !editing() && row_ >= 0 && row_ < s_.rowCount() - 1; }

    // Moves to a row of the list (clamped); an empty list shows an empty row. Refused while editing.
    bool goTo(int row)
    {
        if (editing()) return false;
        const int count = s_.rowCount();
        if (count == 0) {
            row_ = -1;
            current_ = Row();
        } else {
            row_ = qBound(0, row, count - 1);
            current_ = s_.load(s_.ridAt(row_));
        }
        s_.show(current_);
        s_.stateChanged();
        return true;
    }
    void first() { goTo(0); }
    void prior() { goTo(row_ - 1); }
    void next() { goTo(row_ + 1); }
    void last() { goTo(s_.rowCount() - 1); }
    int findRow(int rid) const
    {
        for (int r = 0; r < s_.rowCount(); ++r)
            if (s_.ridAt(r) == rid) return r;
        return -1;
    }

    // Starts editing the row shown; with no saved row shown, starts a new one.
    void beginEdit()
    {
        if (editing()) return;
        if (current_.RID == 0) {
            beginInsert();
            return;
        }
        state_ = State::Edit;
        dirty_ = true;
        s_.stateChanged();
    }
    void beginInsert()
    {
        if (editing()) return;
        current_ = s_.newRow();
        state_ = State::Insert;
        dirty_ = true;
        s_.show(current_);
        s_.stateChanged();
    }

    // Saves the row read from the form. A refusal or a database error is told and keeps the row
    // in editing; on success the buffer holds the saved row (with its id) and editing ends.
    bool save(Row row)
    {
        if (!editing()) return true;
        const QString refused = s_.prepare(row);
        if (!refused.isEmpty()) {
            appState().dialogs->message(refused);
            return false;
        }
        try {
            s_.save(row);
        } catch (const DbError& e) {
            appState().dialogs->failure(e);
            return false;
        }
        current_ = row;
        state_ = State::Browse;
        dirty_ = false;
        s_.stateChanged();
        return true;
    }

    // Gives up the changes, after the cancel question when there are any. False: the user kept them.
    bool cancel()
    {
        if (!editing()) return true;
        if (!giveUp(s_.cancelQuestion)) return false;
        goTo(row_);
        return true;
    }

    // Before the screen closes: the close question when there are unsaved changes. False: stay.
    bool confirmClose()
    {
        if (!editing()) return true;
        if (!giveUp(s_.closeQuestion)) return false;
        s_.stateChanged();
        return true;
    }

    // Deletes the row shown after the standard question naming it. True when deleted.
    bool removeCurrent(const QString& named)
    {
        if (editing() || current_.RID == 0) return false;
        if (!ConfirmDeleteNamed(named)) return false;
        s_.remove(current_.RID);
        return true;
    }

private:
    bool giveUp(const QString& question)
    {
        if (dirty_ && !question.isEmpty() &&
            !ConfirmChoice(question, QStringLiteral("是"), QStringLiteral("否")))
            return false;
        state_ = State::Browse;
        dirty_ = false;
        return true;
    }

    Screen s_;
    State state_ = State::Browse;
    bool dirty_ = false;
    int row_ = -1;
    Row current_;
};

// A screen's list follows the changes of its table, another desk's among them: `reread` fills the
// list again (by the screen's last query, not by what is typed in its boxes since), and the row
// shown stays the current one. While a row is being edited the list waits for the edit to end.
template <class Row>
void FollowListChanges(QObject* screen, const QString& table, RecordEditor<Row>& ctrl,
                       std::function<bool(const DataChange&)> concerns, std::function<void()> reread)
{
    auto* waiting = new QTimer(screen);
    waiting->setInterval(500);
    const auto again = [&ctrl, reread = std::move(reread), waiting] {
        if (ctrl.editing()) {
            waiting->start();
            return;
        }
        waiting->stop();
        const int rid = ctrl.current().RID;
        reread();
        const int row = ctrl.findRow(rid);
        ctrl.goTo(row >= 0 ? row : ctrl.row());
    };
    QObject::connect(waiting, &QTimer::timeout, screen, again);
    FollowChanges(screen, table, 300, again, std::move(concerns));
}
