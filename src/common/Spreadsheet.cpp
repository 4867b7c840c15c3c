#include "Spreadsheet.h"

#include "Files.h"

#include <QFile>
#include <QFileInfo>
#include <xlsxwriter.h>

namespace
{
// A sheet's name: at most 31 characters, none of those a spreadsheet refuses.
QByteArray sheetNameOf(const QString& name)
{
    QString n = name;
    for (const QChar c : QStringLiteral("[]:*?/\\"))
        n.replace(c, QLatin1Char('_'));
    return (n.isEmpty() ? QStringLiteral("Sheet1") : n.left(31)).toUtf8();
}

bool writeRows(lxw_workbook* book, const QString& sheetName, const QStringList& header,
               const QList<QStringList>& rows, const QList<CellKind>& kinds)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetNameOf(sheetName).constData());
    lxw_format* text = workbook_add_format(book);
    format_set_num_format(text, "@");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    if (!sheet || !text || !bold) return false;
    QList<int> widths(header.size(), 4);
    const auto cell = [&](lxw_row_t r, lxw_col_t c, const QString& value, lxw_format* f) {
        if (c < widths.size()) widths[c] = std::max(widths[c], static_cast<int>(value.toUtf8().size()));
        bool number = false;
        const double v =
            c < kinds.size() && kinds[c] == CellKind::Number ? value.trimmed().toDouble(&number) : 0;
        if (number) return worksheet_write_number(sheet, r, c, v, nullptr);
        return worksheet_write_string(sheet, r, c, value.toUtf8().constData(), f);
    };
    for (qsizetype c = 0; c < header.size(); ++c)
        if (cell(0, static_cast<lxw_col_t>(c), header[c], bold) != LXW_NO_ERROR) return false;
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            if (cell(static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), rows[r][c], text) !=
                LXW_NO_ERROR)
                return false;
    for (qsizetype c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             std::min(widths[c], 60) + 2.0, text);
    worksheet_freeze_panes(sheet, 1, 0);
    return true;
}
} // namespace

bool WriteSpreadsheet(const QString& path, const QString& sheetName, const QStringList& header,
                      const QList<QStringList>& rows, const QList<CellKind>& kinds)
{
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(temp).constData(), &options);
    if (!book) return false;
    const bool written = writeRows(book, sheetName, header, rows, kinds);
    const bool closed = workbook_close(book) == LXW_NO_ERROR;
    if (!written || !closed || !PlaceDurably(temp, path)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

QList<CellKind> NumberColumns(const QStringList& header, const QStringList& numberColumns)
{
    QList<CellKind> out;
    for (const QString& h : header)
        out << (numberColumns.contains(h) ? CellKind::Number : CellKind::Text);
    return out;
}

QString SpreadsheetNameOf(const QString& csvPath)
{
    const QFileInfo f(csvPath);
    return f.path() + QLatin1Char('/') + f.completeBaseName() + QStringLiteral(".xlsx");
}
