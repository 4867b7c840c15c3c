#include "EvidenceTrail.h"

#include "common/Files.h"
#include "common/Sql.h"
#include "records/AuditChain.h"
#include "records/ClassSeal.h"
#include "records/PhotoReview.h"

#include <QFile>
#include <QRegularExpression>

namespace
{
QString correctionsFile(const EvidencePaths& paths)
{
    return PathInside(paths.workFolder, {paths.classNo + kCorrectionsSuffix});
}

QString changesLine(const ClassSealRow& seal, qsizetype count)
{
    return QStringLiteral("changes since the last send (%1): %2").arg(seal.sealedAt).arg(count);
}

// The first line of a manifest that starts so, empty when none does.
QString manifestLine(const QString& manifest, const QString& start)
{
    const QRegularExpression line(QLatin1Char('^') + QRegularExpression::escape(start) +
                                      QStringLiteral(".*$"),
                                  QRegularExpression::MultilineOption);
    return line.match(manifest).captured(0);
}

void checkChain(const QString& manifest, const PackageTrail& p, QStringList& lines)
{
    const QString said = manifestLine(manifest, QStringLiteral("audit chain: "));
    if (!p.hasTrail) {
        if (!said.isEmpty()) lines << QStringLiteral("no audit trail in the package");
        return;
    }
    const AuditChainCheck c = CheckAuditTrail(p.trail);
    if (!c.ok)
        lines << QStringLiteral("audit trail: row %1 does not follow the chain").arg(c.brokenAt);
    else if (said != c.line)
        lines << QStringLiteral("audit trail: the manifest's head differs from the trail");
}

// The reviews the trail's marks give, against the manifest's counts (the face check's flags are
// the station's own and not in the package: only the marks are checked).
void checkReviews(const QString& manifest, const PackageTrail& p, QStringList& lines)
{
    static const QRegularExpression counts(
        QStringLiteral("^photographs: \\d+ flagged, (\\d+) confirmed, (\\d+) doubtful$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = counts.match(manifest);
    if (!m.hasMatch() || !p.hasTrail) return;
    // Only the review rows are read again (the chain's check read every row).
    QByteArray reviews;
    const QByteArray operation = kReviewOperation.toUtf8();
    for (const QByteArray& line : p.trail.split('\n'))
        if (line.contains(operation)) reviews += line + '\n';
    const ReviewCounts marks = ReviewMarksOf(AuditTrailRows(reviews));
    if (m.captured(1).toInt() != marks.confirmed || m.captured(2).toInt() != marks.doubtful)
        lines << QStringLiteral("photographs: the manifest's review counts differ from the audit trail");
}

void checkCorrections(const QString& manifest, const PackageTrail& p, QStringList& lines)
{
    static const QRegularExpression said(QStringLiteral("^changes since the last send \\(.*\\): (\\d+)$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = said.match(manifest);
    if (!m.hasMatch()) {
        if (p.hasCorrections) lines << QStringLiteral("changes since the last send: not in the manifest");
        return;
    }
    if (!p.hasCorrections) {
        lines << QStringLiteral("no list of the changes since the last send in the package");
        return;
    }
    // The file's first line says what it lists; each further line is one change.
    qsizetype listed = 0;
    for (const QByteArray& line : p.corrections.split('\n'))
        if (!line.trimmed().isEmpty()) ++listed;
    if (listed - 1 != m.captured(1).toInt())
        lines << QStringLiteral("changes since the last send: the manifest's count differs from the list");
}
} // namespace

WrittenTrail WriteEvidenceTrail(const EvidencePaths& paths)
{
    WrittenTrail out;
    // The class's audit trail goes with the package, so its chain can be checked from the package;
    // the manifest's head is the head of the file written.
    const QString trail = PathInside(paths.workFolder, {paths.classNo + kAuditTrailSuffix});
    const QByteArray trailBytes = AuditTrailFile(Con1(), paths.classNo);
    if (!WritePrivateFileDurably(trail, trailBytes)) {
        out.error = QStringLiteral("無法寫入檔案：") + trail;
        return out;
    }
    out.manifestLines << CheckAuditTrail(trailBytes).line << ReviewCountsLine(ReviewCountsOf(paths.classNo));
    const QString corrections = correctionsFile(paths);
    const ClassSealRow seal = SealOf(paths.classNo);
    if (!seal.sealed()) {
        if (QFile::exists(corrections) && !QFile::remove(corrections))
            out.error = QStringLiteral("無法刪除檔案：") + corrections;
        return out;
    }
    const QList<ChangeAfterSeal> changes = ChangesAfter(seal);
    QStringList lines{QStringLiteral("講習 %1 自 %2 送件後的更正：%3 筆")
                          .arg(paths.classNo, seal.sealedAt)
                          .arg(changes.size())};
    for (const ChangeAfterSeal& c : changes)
        lines << ChangeLine(c);
    if (!WriteTextFileBom(corrections, lines)) out.error = QStringLiteral("無法寫入檔案：") + corrections;
    out.manifestLines << changesLine(seal, changes.size());
    return out;
}

void CheckEvidenceTrail(const QString& manifest, const PackageTrail& package, QStringList& lines)
{
    checkChain(manifest, package, lines);
    checkReviews(manifest, package, lines);
    checkCorrections(manifest, package, lines);
}
