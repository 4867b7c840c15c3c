// Texts typed or read from settings: statements of the console, class numbers and paths built
// from data, record corrections, dates and numbers, version texts, apt's answer about the package.
#include "FuzzSupport.h"
#include "admin/UpdateRules.h"
#include "common/DateText.h"
#include "common/Files.h"
#include "common/Sql.h"
#include "records/RecordCorrections.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = Text(data, size);
    for (const QString& s : SplitStatements(text))
        Require(!s.trimmed().isEmpty(), "no empty statement");
    // A path built from data never leaves its base.
    const QString base = QStringLiteral("/base/folder");
    const QString inside = PathInside(base, text.split(QLatin1Char('|')));
    if (!inside.isEmpty()) {
        Require(QDir::cleanPath(inside).startsWith(base + QLatin1Char('/')), "path inside its base");
        Require(!inside.contains(QStringLiteral("/../")) && !inside.endsWith(QStringLiteral("/..")), "no parent step");
    }
    if (IsPlainClassNumber(text)) Require(PathInside(base, {text}) == base + QLatin1Char('/') + text, "plain number");
    for (const char* column : {"IOTIME", "IODATE", "DOOR"}) {
        const CorrectionCheck c = CheckRecordCorrection(QString::fromLatin1(column), text, QString());
        if (c.error.isEmpty() && QByteArray(column) != "DOOR") Require(c.value.size() <= 7, "corrected form");
    }
    try {
        ParseDateText(text, QStringLiteral("YYYMMDD"));
    } catch (const ConvertError&) {
    }
    try {
        ParseProcessDateTime(text);
    } catch (const ConvertError&) {
    }
    try {
        StrToInt(text);
    } catch (const ConvertError&) {
    }
    VersionOrderText(text);
    IsNewerVersion(text, QStringLiteral("1.0.0.1"));
    // apt's answer about the package: whatever it says, the line ends with how to update.
    const AptVersions apt = ParseAptPolicy(text);
    Require(!apt.installed.contains(QLatin1Char('\n')) && !apt.candidate.contains(QLatin1Char('\n')), "one line each");
    Require(PackagedUpdateStatus(apt).endsWith(PackagedUpdateText()), "says how to update");
    return 0;
}
