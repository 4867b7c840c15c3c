#pragma once
// A spreadsheet read back by a library that did not write it (openpyxl, tests/support/read_xlsx.py).
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QStringList>

// The cells of the first sheet: "s:<text>", "n:<number>" or ":" (empty); one "(unreadable) …"
// cell when the file could not be read.
inline QList<QStringList> SpreadsheetCells(const QString& path)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(PRESVO_TEST_SOURCE_DIR "/support/read_xlsx.py"), path});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        return {{QStringLiteral("(unreadable) ") + QString::fromUtf8(reader.readAllStandardError())}};
    QList<QStringList> out;
    for (const QJsonValue& row : QJsonDocument::fromJson(reader.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray())
            cells << c[0].toString() + QLatin1Char(':') + c[1].toVariant().toString();
        out << cells;
    }
    return out;
}
