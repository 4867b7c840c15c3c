/*
 * Keeps the cell texts and the record numbers in two parallel lists, where position i of both is
 * the same row, and serves them to views by role. Every change to the rows touches both lists
 * between the matching begin and end signals, so views never see them out of step. An edit passes
 * through flags and setData to the commit callback, and the stored text changes only once that
 * callback accepts it.
 */
#include "RowTableModel.h"

#include <algorithm>
#include <numeric>

RowTableModel::RowTableModel(QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{
}

// Both lists must have the same length: sort reads a record number for each row. The reset drops
// the views' selection and current cell.
void RowTableModel::setRows(QList<QStringList> rows, QList<int> rids)
{
    beginResetModel();
    rows_ = std::move(rows);
    rids_ = std::move(rids);
    endResetModel();
}

void RowTableModel::prependRow(const QStringList& row, int rid)
{
    beginInsertRows({}, 0, 0);
    rows_.prepend(row);
    rids_.prepend(rid);
    endInsertRows();
}

void RowTableModel::sort(int column, Qt::SortOrder order)
{
    // Leaves the rows as they are for a column outside the model, such as the -1 that Qt uses for
    // no sorting.
    if (column < 0 || column >= columns_.size()) return;
    QList<int> at(rows_.size());
    std::iota(at.begin(), at.end(), 0);
    std::stable_sort(at.begin(), at.end(), [&](int a, int b) {
        // Texts are compared, not numbers, so "10" comes before "9". Descending reverses the test
        // rather than the result, which is what keeps equal rows in their order.
        const int c = rows_[a].value(column).compare(rows_[b].value(column));
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    // Must come before the rows are replaced, since views note their persistent indexes on this
    // signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<QStringList> rows;
    QList<int> rids;
    for (int i : at) {
        rows << rows_[i];
        rids << rids_[i];
    }
    rows_ = std::move(rows);
    rids_ = std::move(rids);
    // Selections and current cells follow their rows.
    QList<int> newRowOf(at.size());
    // Inverts the order: texts c, a, b give at = 1, 2, 0 (old row for each new one) and newRowOf =
    // 2, 0, 1 (new row for each old one), so an index on c moves from row 0 to row 2.
    for (int i = 0; i < at.size(); ++i)
        newRowOf[at[i]] = i;
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& i : before)
        after << index(newRowOf.value(i.row()), i.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void RowTableModel::setColumns(QList<Column> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    rows_.clear();
    rids_.clear();
    endResetModel();
}

void RowTableModel::setTitle(int column, const QString& title)
{
    if (column < 0 || column >= columns_.size()) return;
    columns_[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int RowTableModel::columnOf(const QString& field) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString RowTableModel::text(int row, const QString& field) const
{
    const int c = columnOf(field);
    return row >= 0 && row < rows_.size() && c >= 0 ? rows_[row].value(c) : QString();
}

int RowTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RowTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant RowTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return rows_[index.row()].value(index.column());
    // The record number is the same for every column of the row.
    if (role == Qt::UserRole) return rids_.value(index.row());
    return {};
}

QVariant RowTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
    if (role == Qt::DisplayRole) return columns_[section].title;
    if (role == Qt::UserRole) return columns_[section].field;
    return {};
}

Qt::ItemFlags RowTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // An editable column stays read-only until a commit callback is set, so setData can call
    // commit_ without testing it.
    if (columns_.value(index.column()).editable && commit_) f |= Qt::ItemIsEditable;
    return f;
}

bool RowTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    QString text = value.toString();
    // An unchanged text never reaches the callback.
    if (text == rows_[index.row()].value(index.column())) return false;
    // The callback gets the text by reference and may rewrite it, so the line that stores it must
    // come after. A success also empties the last error.
    lastError_ = commit_(index.row(), columns_[index.column()].field, text);
    if (!lastError_.isEmpty()) {
        emit editRefused(lastError_);
        return false;
    }
    rows_[index.row()][index.column()] = text;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}
