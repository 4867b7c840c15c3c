// The spreadsheet copy, read back by a library that did not write it (openpyxl): every text as it
// was typed, whatever its characters; numbers only where the column takes them and the text reads
// as one; what a spreadsheet cannot hold refused, with nothing left behind.
#include "common/Spreadsheet.h"
#include "SpreadsheetSupport.h"
#include "TestSupport.h"
#include "ZipSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// The cells as openpyxl reads them, once libzip has read the whole archive back (its checksums
// checked).
QList<QStringList> cellsOf(const QString& path)
{
    for (const QString& part : ZipEntries(path))
        if (!part.endsWith(QLatin1Char('/')) && ZipEntry(path, part).isEmpty())
            return {{QStringLiteral("(damaged) ") + part}};
    return SpreadsheetCells(path);
}

TEST(Spreadsheet, EveryTextReadsBackAsTypedAndNumbersOnlyWhereTheyBelong)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.xlsx"));
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const struct {
        QString typed, shown; // as written, as read back (a text cell)
    } texts[] = {
        {QStringLiteral("00"), QStringLiteral("00")},
        {QStringLiteral("A&B <c> \"d\" 'e'"), QStringLiteral("A&B <c> \"d\" 'e'")},
        {QStringLiteral("  前後有空白 "), QStringLiteral("  前後有空白 ")},
        {QStringLiteral("鍾菲"), QStringLiteral("鍾菲")},
        {emoji, emoji},
        {QStringLiteral("tab\there"), QStringLiteral("tab\there")},
        {QString(QChar(0xD800)) + QStringLiteral("x"), QString(QChar(0xFFFD)) + QStringLiteral("x")},
    };
    QList<QStringList> rows;
    for (const auto& t : texts)
        rows << QStringList{t.typed, QStringLiteral("1")};
    // The number column: numbers where the text reads as one, text where it does not.
    const QStringList numbers{QStringLiteral("3"),
                              QStringLiteral("1.50"),
                              QStringLiteral(" 12 "),
                              QStringLiteral("-0.25"),
                              QStringLiteral("1e3"),
                              QStringLiteral("nan"),
                              QString()};
    for (int i = 0; i < numbers.size(); ++i)
        rows[i][1] = numbers[i];
    const QStringList header{QStringLiteral("姓名 & 身分"), QStringLiteral("時數")};
    ASSERT_TRUE(WriteSpreadsheet(path, QStringLiteral("名單:1/2"), header, rows,
                                 NumberColumns(header, {QStringLiteral("時數")})));
    const QList<QStringList> r = cellsOf(path);
    ASSERT_EQ(r.size(), rows.size() + 1) << r.value(0).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(r[0], (QStringList{QStringLiteral("s:姓名 & 身分"), QStringLiteral("s:時數")}));
    const QStringList read{QStringLiteral("n:3"),     QStringLiteral("n:1.5"),  QStringLiteral("n:12"),
                           QStringLiteral("n:-0.25"), QStringLiteral("n:1000"), QStringLiteral("s:nan"),
                           QStringLiteral(":")};
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(r[i + 1].value(0), QStringLiteral("s:") + texts[i].shown) << i;
        EXPECT_EQ(r[i + 1].value(1), read[i]) << i;
    }
}

TEST(Spreadsheet, WhatASpreadsheetCannotHoldIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.xlsx"));
    EXPECT_FALSE(WriteSpreadsheet(path, QStringLiteral("x"), {QStringLiteral("a")},
                                  {{QString(32768, QLatin1Char('y'))}}));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()); // nothing half-written beside it
    ASSERT_TRUE(WriteSpreadsheet(path, QStringLiteral("x"), {QStringLiteral("a")},
                                 {{QString(32767, QLatin1Char('y'))}}));
    EXPECT_EQ(cellsOf(path).value(1).value(0).size(), 32767 + 2);
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}
// A large sheet is written in parts side by side: its rows come out in their order, and each
// column is as wide as its widest cell in any part.
TEST(Spreadsheet, ALargeSheetKeepsItsRowsInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.xlsx"));
    QList<QStringList> rows;
    for (int i = 0; i < 9001; ++i)
        rows << QStringList{QStringLiteral("r%1").arg(i), QString::number(i)};
    rows[8500][0] = QString(40, QLatin1Char('w')); // the widest, in the last part
    const QStringList header{QStringLiteral("a"), QStringLiteral("n")};
    ASSERT_TRUE(WriteSpreadsheet(path, QStringLiteral("x"), header, rows,
                                 NumberColumns(header, {QStringLiteral("n")})));
    const QList<QStringList> r = cellsOf(path);
    ASSERT_EQ(r.size(), rows.size() + 1);
    for (const int i : {0, 2249, 2250, 2251, 4500, 6750, 9000})
        EXPECT_EQ(r[i + 1], (QStringList{QStringLiteral("s:r%1").arg(i), QStringLiteral("n:%1").arg(i)}))
            << i;
    EXPECT_TRUE(ZipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"))
                    .contains("<col min=\"1\" max=\"1\" width=\"42\""));
}

// What XML cannot carry is spelled as a spreadsheet spells it ("_x0001_"), and a text that looks
// like such a spelling keeps its underscore escaped ("_x005F_"), so a spreadsheet program shows it
// as typed.
TEST(Spreadsheet, CharactersXmlCannotCarryAreSpelledOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.xlsx"));
    ASSERT_TRUE(WriteSpreadsheet(path, QStringLiteral("x"), {QStringLiteral("a")},
                                 {{QStringLiteral("bell") + QChar(7)}, {QStringLiteral("_x0041_")}}));
    const QByteArray sheet = ZipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains("<t>bell_x0007_</t>")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<t>_x005F_x0041_</t>")) << sheet.toStdString();
}
} // namespace
