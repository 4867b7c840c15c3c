/*
 * Fingerprints a record file line by line and, given such a list later, reports the lines that no
 * longer match it. Writing and comparing both split text through linesOf, so a line ending in CR
 * LF hashes the same as one ending in LF. WriteRecordHashes is the disk side, reading the class's
 * CSV from the work folder and storing the list beside it.
 */
#include "EvidenceRecords.h"

#include "common/Files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>

namespace
{
// The record file's lines without their line ends; a last empty line is none.
QList<QByteArray> linesOf(const QByteArray& file)
{
    QList<QByteArray> lines = file.split('\n');
    // A final newline leaves one empty part: "a\nb\n" splits into three and keeps two. Empty lines
    // further up stay, so line numbers still fit the file.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    return lines;
}

// The record number of a line (its eleventh field), "-" for the header.
QByteArray recordNumber(const QByteArray& line, qsizetype at)
{
    if (at == 0) return "-";
    const QList<QByteArray> v = line.split(',');
    // A line with fewer than eleven fields, or a blank eleventh, gets "?", so its entry still has
    // three parts.
    return v.size() > 10 && !v[10].trimmed().isEmpty() ? v[10].trimmed() : QByteArray("?");
}

QByteArray hashOf(const QByteArray& line)
{
    return QCryptographicHash::hash(line, QCryptographicHash::Sha256).toHex();
}
} // namespace

QByteArray RecordHashesOf(const QByteArray& recordFile)
{
    QByteArray out("Presvo record hashes\n");
    const QList<QByteArray> lines = linesOf(recordFile);
    for (qsizetype i = 0; i < lines.size(); ++i)
        out += QByteArray::number(i + 1) + "  " + recordNumber(lines[i], i) + "  " + hashOf(lines[i]) + '\n';
    return out;
}

QStringList RecordsThatDiffer(const QString& name, const QByteArray& recordFile, const QByteArray& hashes)
{
    struct Listed {
        QByteArray record, hash;
    };
    QList<Listed> listed;
    for (const QByteArray& l : linesOf(hashes)) {
        // "<line>  <record>  <hash>": the line number before the first two spaces, the hash after
        // the last two; the record number between them is what it is, spaces and all.
        const qsizetype first = l.indexOf("  "), last = l.lastIndexOf("  ");
        if (first <= 0 || last <= first) continue;
        bool number = false;
        const QByteArray hash = l.mid(last + 2);
        // Entries must be numbered 1, 2, 3 without a gap, so listed[i] describes line i + 1 of the
        // record file. The title has no double space and was skipped above.
        if (l.left(first).toLongLong(&number) == listed.size() + 1 && number && hash.size() == 64)
            listed << Listed{l.mid(first + 2, last - first - 2), hash};
    }
    const QList<QByteArray> lines = linesOf(recordFile);
    QStringList out;
    const auto where = [&name](qsizetype i) { return QStringLiteral("line %1 of %2").arg(i + 1).arg(name); };
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const QString record = QStringLiteral("record ") + QString::fromLatin1(listed[i].record);
        if (i >= lines.size())
            out << record + QStringLiteral(" (") + where(i) + QStringLiteral(") is missing");
        else if (hashOf(lines[i]) != listed[i].hash)
            out << record + QStringLiteral(" (") + where(i) + QStringLiteral(") differs");
    }
    for (qsizetype i = listed.size(); i < lines.size(); ++i)
        out << where(i) + QStringLiteral(" added");
    return out;
}

QString WriteRecordHashes(const EvidencePaths& paths)
{
    const QString hashes = PathInside(paths.workFolder, {paths.classNo + kRecordHashesSuffix});
    QFile records(PathInside(paths.workFolder, {paths.classNo + QStringLiteral(".csv")}));
    // Without a CSV, an old hashes file would describe records that are gone, so failing to remove
    // it is an error.
    if (!records.exists()) {
        if (QFile::exists(hashes) && !QFile::remove(hashes)) return QStringLiteral("無法刪除檔案：") + hashes;
        return {};
    }
    if (!records.open(QIODevice::ReadOnly)) return QStringLiteral("無法讀取檔案：") + records.fileName();
    if (!WritePrivateFileDurably(hashes, RecordHashesOf(records.readAll())))
        return QStringLiteral("無法寫入檔案：") + hashes;
    return {};
}
