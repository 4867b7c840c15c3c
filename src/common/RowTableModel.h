#pragma once
// The grids' own model: rows of texts read once from the database, each with its record number,
// so a grid of thousands of rows opens at once (the view asks only for what it shows). Columns
// may be edited in place; an edit is handed to the screen, which writes it and says whether it
// was taken.
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <functional>

class RowTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column {
        QString field; // the field the column shows (also the header's Qt::UserRole data)
        QString title;
        bool editable = false;
    };
    // The edit of one cell: the text for the user when it was refused, empty when written. The
    // commit may change `value` to the form it stored (the cell then shows that).
    using Commit = std::function<QString(int row, const QString& field, QString& value)>;

    explicit RowTableModel(QList<Column> columns, QObject* parent = nullptr);

    void setRows(QList<QStringList> rows, QList<int> rids);
    // A row put first (a saved row that the last query would not list).
    void prependRow(const QStringList& row, int rid);
    // New columns (the rows are cleared).
    void setColumns(QList<Column> columns);
    void setCommit(Commit commit) { commit_ = std::move(commit); }
    void setTitle(int column, const QString& title);
    int rid(int row) const { return rids_.value(row); }
    int rowOf(int rid) const { return static_cast<int>(rids_.indexOf(rid)); }
    QString text(int row, const QString& field) const;
    int columnOf(const QString& field) const;
    const QList<Column>& columns() const { return columns_; }
    // The last refusal of an edit (for the screen to show).
    QString lastError() const { return lastError_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Sorts the rows read by the texts of a column (rows of equal text keep their order).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void editRefused(const QString& message);

private:
    QList<Column> columns_;
    QList<QStringList> rows_;
    QList<int> rids_;
    Commit commit_;
    QString lastError_;
};
