/*
 * Builds the record package and the evidence package of a class, and checks a finished evidence
 * package against itself. EvidencePathsOf gives the paths that the building functions share, and a
 * class number it refuses leaves them unset. For evidence, WriteEvidenceManifest must run once the
 * work folder is complete, and PackEvidence after it, since the zip takes the folder as it stands.
 * VerifyEvidence goes the other way: it reads the zip into a PackageRead, compares that with the
 * manifest inside, and collects a line for each disagreement. The manifest's text layout is the
 * contract between the two halves, so writer and reader have to change together.
 */
#include "Evidence.h"
#include "EvidenceRecords.h"
#include "EvidenceSignature.h"
#include "EvidenceTrail.h"

#include "common/AppState.h"
#include "common/Deployment.h"
#include "common/Files.h"
#include "common/PasswordHash.h"
#include "common/Sql.h"
#include "data/Schema.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <optional>
#include <set>
#include <sodium.h>
#include <tuple>
#include <zip.h>

namespace
{
// Used in both directions: the writer appends it to the class number, and the check finds the
// manifest by it and cuts it off to get the names of the files that go with it.
const QString kManifestSuffix = QStringLiteral("_Manifest.txt");

// SHA-256 of a stream read in blocks.
class Sha256
{
public:
    Sha256()
    {
        // Comes first because libsodium has to be initialised before its other functions are used.
        SodiumReady();
        crypto_hash_sha256_init(&state_);
    }
    void add(const char* data, qint64 size)
    {
        crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(data),
                                  static_cast<unsigned long long>(size));
    }
    // Finalising ends the state, so this is called once, after the last add(). The result is 64
    // lower-case hex digits, the form manifestFiles() matches.
    QString hex()
    {
        unsigned char out[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&state_, out);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
    }

private:
    crypto_hash_sha256_state state_;
};

// An empty result means the file could not be opened. A file of zero bytes still gives 64 digits,
// so callers can take empty text as failure.
QString fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    Sha256 h;
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (qint64 n; (n = f.read(block.data(), block.size())) > 0;)
        h.add(block.constData(), n);
    return h.hex();
}

// Serves both sides of the check: what the manifest says of a file, and what the package really
// holds under that path.
struct ManifestFile {
    QString hash;
    qint64 size = 0;
};

// The file lines of a manifest: path → size and hash.
QMap<QString, ManifestFile> manifestFiles(const QString& text)
{
    // Two spaces part the fields and the path takes the rest of the line, so a path may itself
    // hold spaces: a hash, then "120", then "PIC/a b.jpg" gives size 120 and that whole path.
    // Titles and headings do not match and are passed over.
    static const QRegularExpression line(QStringLiteral("^([0-9a-f]{64})  (\\d+)  (.+)$"));
    QMap<QString, ManifestFile> out;
    for (const QString& l : text.split(QLatin1Char('\n'))) {
        // One carriage return is cut off first, so a manifest with CRLF line ends yields the same
        // paths.
        const auto m = line.match(l.endsWith(QLatin1Char('\r')) ? l.chopped(1) : l);
        if (m.hasMatch()) out.insert(m.captured(3), {m.captured(1), m.captured(2).toLongLong()});
    }
    return out;
}
} // namespace

// For a number that is not plain, only classNo is filled, which lets the caller name it in its
// message; callers test ok() before using a path. The ZIP and upload folders lie beside the work
// folder rather than in it, so a finished package is not packed into the next one.
EvidencePaths EvidencePathsOf(const QString& imageFolder, const QString& classNo)
{
    EvidencePaths p;
    const QString n = classNo.trimmed();
    p.classNo = n;
    if (!IsPlainClassNumber(n)) return p; // no path is built from such a number
    const QString img = QDir::cleanPath(imageFolder);
    p.workFolder = PathInside(img, {n});
    p.zipFolder = PathInside(img, {QStringLiteral("ZIP")});
    p.evidenceZip = PathInside(p.zipFolder, {n + QStringLiteral(".zip")});
    p.uploadFolder = PathInside(img, {QStringLiteral("upperload")});
    p.recordFolder = PathInside(p.uploadFolder, {n});
    p.recordZip = PathInside(p.uploadFolder, {n + QStringLiteral(".zip")});
    p.photoFolder = PathInside(p.workFolder, {QStringLiteral("PIC")});
    p.timeErrFile = PathInside(p.workFolder, {n + QStringLiteral("_TimeErr.txt")});
    p.manifestFile = PathInside(p.workFolder, {n + kManifestSuffix});
    return p;
}

// A marker other than the two named here falls to the evidence zip, so a new marker with a file of
// its own needs its own case.
QString UploadFileFor(UploadMarker marker, const EvidencePaths& paths, const QString& rollCallPdf)
{
    switch (marker) {
    case UploadMarker::Records:
        return paths.recordZip;
    case UploadMarker::RollCall:
        return rollCallPdf;
    default:
        return paths.evidenceZip;
    }
}

// True means that the log ran backwards somewhere and the file was written. False covers no
// stamps, no backward step and a failed write; only the last sets *error, which is not cleared
// here, so the caller should pass an empty text.
bool CheckClockLog(const QString& classStart, const QString& file, QString* error)
{
    const QDate start = QDate::fromString(classStart.trimmed(), QStringLiteral("yyyy/MM/dd"));
    // Stamps are compared as text, so the start date takes their leading form: "2024/05/06"
    // becomes "240506", and "240506090000" sorts after it. A start that does not parse is used as
    // it is.
    const QString d = start.isValid() ? start.toString(QStringLiteral("yyMMdd")) : classStart;
    QStringList stamps;
    ForEachRow(QStringLiteral("select TimeStr from TimeLog where TimeStr > ? order by RID"), Con1(), {d},
               [&stamps](const QSqlQuery& q) { stamps << q.value(0).toString(); });
    if (stamps.isEmpty()) return false;
    QStringList lines{stamps.first()};
    int backwards = 0;
    for (int i = 0; i < stamps.size(); ++i) {
        // Each stamp is compared with the one just before it, not with the highest so far: after
        // 0905, 0901, 0902 only 0901 is marked.
        const bool back = i > 0 && stamps[i] < stamps[i - 1];
        lines << (back ? stamps[i] + QLatin1Char('(') + QString::number(++backwards) + QLatin1Char(')')
                       : stamps[i]);
    }
    if (backwards == 0) return false;
    lines << stamps.last();
    if (!WritePrivateFileDurably(file,
                                 (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8())) {
        if (error) *error = QStringLiteral("無法寫入檔案：") + file;
        return false;
    }
    return true;
}

// The first line is the header and one line per record follows, so a class without records gives
// exactly one line. BuildRecordPackage relies on this when it counts.
QStringList RecordPackageLines(const QString& classNo, const QString& stationNo)
{
    // The record file keeps the columns other stations read; a record's own identity and its face
    // check (the last columns) stay with its server.
    const schema::Table* psio = schema::table(QStringLiteral("PSIO"));
    // names and types grow in step: index i means the same column in the header, in the select
    // list and in the type switch below. Filtering one without the other would format values by
    // the wrong type.
    QStringList names;
    std::vector<schema::ColumnType> types;
    for (const schema::Column& c : psio->columns)
        if (!schema::StationOwnRecordColumn(c.name)) {
            names << c.name;
            types.push_back(c.type);
        }
    QStringList lines{names.join(QLatin1Char(','))};
    // The range covers the keys that begin with the class number, whatever batch follows it; the
    // lower bound is included and the upper one is not.
    const QVariantList range = PrefixRange(classNo.trimmed());
    ForEachRow(QStringLiteral("select ") + names.join(QStringLiteral(", ")) +
                   QStringLiteral(" from PSIO where INDEX_KEY >= ? and INDEX_KEY < ? order by RID"),
               Con1(), {range[0], range[1]}, [&](const QSqlQuery& q) {
                   // The first column is filled with the caller's station number instead of the
                   // stored value, which is why the loop starts at 1.
                   QStringList values{stationNo};
                   for (int i = 1; i < static_cast<int>(types.size()); ++i) {
                       const QVariant v = q.value(i);
                       switch (types[static_cast<size_t>(i)]) {
                       case schema::ColumnType::AutoNumber:
                       case schema::ColumnType::Integer:
                       case schema::ColumnType::SmallInt:
                           // Whole numbers are padded to nine digits and NULL counts as zero: 42
                           // becomes 000000042, NULL becomes 000000000. A longer number keeps all
                           // its digits.
                           values << QStringLiteral("%1").arg(v.isNull() ? 0 : v.toLongLong(), 9, 10,
                                                              QLatin1Char('0'));
                           break;
                       default:
                           values << v.toString().trimmed();
                           break;
                       }
                   }
                   lines << values.join(QLatin1Char(','));
               });
    return lines;
}

// A count of 0 with no error means that the class has no records and no zip was made, so the
// caller must look at both. With an error set, count may still hold the number of records found.
RecordPackage BuildRecordPackage(const EvidencePaths& paths, const QString& classKey,
                                 const QString& stationNo)
{
    RecordPackage out;
    if (!paths.ok()) {
        out.error = ClassNumberMessage(paths.classNo);
        return out;
    }
    const QStringList lines = RecordPackageLines(paths.classNo, stationNo);
    out.count = static_cast<int>(lines.size() - 1);
    if (out.count == 0) return out;

    // Built in a folder of its own that only this package uses, removed with everything in it
    // when the package is done: no folder named by data is emptied or removed.
    if (!ForceFolder(paths.uploadFolder)) {
        out.error = QStringLiteral("無法建立資料夾：") + paths.uploadFolder;
        return out;
    }
    // The folder lives as long as this local variable, so each later return, early or not, removes
    // it. The zip therefore has to be finished before the function ends.
    QTemporaryDir build(paths.uploadFolder + QLatin1Char('/') + paths.classNo + QStringLiteral("-XXXXXX"));
    if (!build.isValid()) {
        out.error = QStringLiteral("無法建立資料夾：") + paths.uploadFolder;
        return out;
    }
    out.csvFile = build.path() + QLatin1Char('/') + paths.classNo + QStringLiteral(".csv");
    const QString pic = build.path() + QStringLiteral("/Pic");
    if (!ForceFolder(pic)) {
        out.error = QStringLiteral("無法建立資料夾：") + pic;
        return out;
    }
    if (!WriteTextFileBom(out.csvFile, lines)) {
        out.error = QStringLiteral("無法寫入檔案：") + out.csvFile;
        return out;
    }
    const QVariantList range = PrefixRange(paths.classNo);
    ForEachRow(QStringLiteral("select IDNO, IODATE, IOTIME, IOTYPE, IOWay from PSIO"
                              " where INDEX_KEY >= ? and INDEX_KEY < ? order by RID"),
               Con1(), {range[0], range[1]}, [&](const QSqlQuery& q) {
                   // This must give exactly the name the photo was stored under, part for part.
                   // Only the ID is trimmed; date, time, type and way go in as the database holds
                   // them.
                   const QString name = classKey + q.value(0).toString().trimmed() + q.value(1).toString() +
                                        q.value(2).toString() + q.value(3).toString() +
                                        q.value(4).toString() + QStringLiteral(".jpg");
                   const QString from = PathInside(paths.photoFolder, {name});
                   const QString to = PathInside(pic, {name});
                   // A record without a photo is no error: its line stays in the record file and
                   // the picture is left out. Two records that give the same name share the first
                   // copy.
                   if (!from.isEmpty() && !to.isEmpty() && QFileInfo::exists(from) && !QFileInfo::exists(to))
                       QFile::copy(from, to);
               });
    // Built beside the old package, which stays until the new one is whole (ZipFolder).
    const bool zipped = ZipFolder(build.path(), QStringLiteral("."), paths.recordZip);
    if (!zipped) out.error = QStringLiteral("資料壓縮失敗，未上傳任何檔案：") + paths.recordZip;
    return out;
}

namespace
{
QString writeManifest(const EvidencePaths& paths, const QStringList& trailLines);
} // namespace

// The order matters. The signer, the trail and the record hashes come before the manifest, so that
// what they leave in the work folder is listed in it; the signature comes last because it covers
// the finished manifest. The first error stops the chain and is returned. A file changed or added
// afterwards makes the check report it, so the whole sequence has to run again.
QString WriteEvidenceManifest(const EvidencePaths& paths)
{
    const QString venueKey = Deployment::load(appState().ProgramFolder).venueSecretKeyFile;
    if (const QString e = PrepareEvidenceSigner(paths, venueKey); !e.isEmpty()) return e;
    const WrittenTrail trail = WriteEvidenceTrail(paths);
    if (!trail.error.isEmpty()) return trail.error;
    if (const QString e = WriteRecordHashes(paths); !e.isEmpty()) return e;
    if (const QString e = writeManifest(paths, trail.manifestLines); !e.isEmpty()) return e;
    return SignEvidenceManifest(paths, venueKey);
}

namespace
{
// Sections follow in a fixed order, and "records:" must stay the last: the check takes everything
// after that heading as the summary and compares it line by line with RecordSummaryOf(). A new
// line in that part has to be added there too, with the same text and place.
QString writeManifest(const EvidencePaths& paths, const QStringList& trailLines)
{
    const QDir work(paths.workFolder);
    QStringList files;
    // Hidden files are included because a packed file that the manifest does not list is reported
    // as added.
    QDirIterator it(paths.workFolder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The manifest lists every file but itself and its signature (the venue's key file among them).
    const QFileInfo manifest(paths.manifestFile), signature(ManifestSignatureFile(paths));
    while (it.hasNext()) {
        const QString path = it.next();
        // Comparing as QFileInfo matches the files themselves and not the spelling of their paths.
        // Both may be left from an earlier run: the manifest cannot hold its own hash, and the
        // signature is made only after it.
        if (QFileInfo(path) != manifest && QFileInfo(path) != signature) files << work.relativeFilePath(path);
    }
    // Directory iteration has no fixed order; sorting makes the same folder give the same list.
    files.sort();
    QStringList lines{QStringLiteral("Presvo evidence manifest"), QStringLiteral("class: ") + paths.classNo,
                      QStringLiteral("files:")};
    for (const QString& f : files) {
        const QString full = work.filePath(f);
        const QString hash = fileHash(full);
        // Nothing has been written yet, so an unreadable file leaves any earlier manifest as it
        // was.
        if (hash.isEmpty()) return QStringLiteral("無法讀取檔案：") + full;
        lines << hash + QStringLiteral("  ") + QString::number(QFileInfo(full).size()) +
                     QStringLiteral("  ") + f;
    }
    // The head of the class's audit chain as the package was made, and what its trail counts.
    lines << trailLines;
    lines << QStringLiteral("records:");
    const QVariantList range = PrefixRange(paths.classNo);
    // Ordering by DOOR matters as much as grouping: the check lists its stations in sorted key
    // order, and the two lists must agree line for line.
    ForEachRow(QStringLiteral("select DOOR, count(*) from PSIO where INDEX_KEY >= ? and INDEX_KEY < ?"
                              " group by DOOR order by DOOR"),
               Con1(), {range[0], range[1]}, [&lines](const QSqlQuery& q) {
                   lines << QStringLiteral("station ") + q.value(0).toString().trimmed() +
                                QStringLiteral(": ") + q.value(1).toString();
               });
    lines << QStringLiteral("NTP N: ") +
                 QueryScalar(QStringLiteral("select count(*) from PSIO where INDEX_KEY >= ? and INDEX_KEY < ?"
                                            " and NTP = 'N'"),
                             {range[0], range[1]})
                     .toString();
    // One query serves both ends: %1 turns all three sort keys together, so records of equal date
    // and time are settled by RID, as in RecordSummaryOf(). A class without records gives both
    // labels with nothing after them.
    for (const auto& [label, order] : {std::pair{"first: ", "asc"}, std::pair{"last: ", "desc"}}) {
        const QList<QSqlRecord> r =
            QueryRows(QStringLiteral("select IODATE, IOTIME from PSIO where INDEX_KEY >= ? and INDEX_KEY < ?"
                                     " order by IODATE %1, IOTIME %1, RID %1 limit 1")
                          .arg(QLatin1String(order)),
                      {range[0], range[1]});
        lines << QLatin1String(label) +
                     (r.isEmpty() ? QString()
                                  : r[0].value(0).toString() + QLatin1Char(' ') + r[0].value(1).toString());
    }
    if (!WritePrivateFileDurably(paths.manifestFile,
                                 (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()))
        return QStringLiteral("無法寫入檔案：") + paths.manifestFile;
    return {};
}
} // namespace

// Empty text means success. Both failures give the same message, which names the zip and not the
// step that failed.
QString PackEvidence(const EvidencePaths& paths)
{
    const QString failed = QStringLiteral("資料壓縮失敗，未上傳任何檔案：") + paths.evidenceZip;
    if (!ForceFolder(paths.zipFolder)) return failed;
    // Built beside the old package, which stays until the new one is whole and on the disk.
    if (!ZipFolder(paths.workFolder, QStringLiteral("."), paths.evidenceZip)) return failed;
    return {};
}

namespace
{
// A name as it may be printed: control characters and backslashes escaped.
QString escapedName(const QString& name)
{
    // Names come from the package and are printed one to a line, so a line feed in one would look
    // like a further line of the report; it becomes \x0a instead. Doubling a real backslash keeps
    // it apart from such an escape. Format characters, such as U+202E, which reverses the
    // direction of text, become \x202e.
    QString out;
    for (const QChar c : name) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// The lines after "records:" in a manifest.
QStringList manifestRecords(const QString& text)
{
    // The heading has to be a whole line. Without it the result is empty, which never equals a
    // summary from RecordSummaryOf(), so the check reports a difference. Blank lines at the end
    // come from the closing line feed and are dropped for the comparison.
    QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype at = lines.indexOf(QStringLiteral("records:"));
    if (at < 0) return {};
    lines = lines.mid(at + 1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

// Works out from the record file the same lines that writeManifest() took from the database.
// Fields are read by position: 0 station, 2 date, 7 time, 10 record number, 15 NTP mark. Two lines
// of station 1 on 20240506 at 0901 and 0903, neither marked N, give "station 1: 2", "NTP N: 0",
// "first: 20240506 0901" and "last: 20240506 0903".
QStringList RecordSummaryOf(const QByteArray& recordFile)
{
    QStringList lines = QString::fromUtf8(recordFile).split(QLatin1Char('\n'));
    if (lines.isEmpty()) return {};
    lines.removeFirst(); // the header
    QMap<QString, int> perStation;
    int ntpN = 0;
    struct At {
        QString date, time;
        qint64 rid = 0;
    };
    std::optional<At> first, last;
    const auto before = [](const At& a, const At& b) {
        // Date and time compare as text and the record number as a number, the last only when the
        // other two are equal.
        return std::tie(a.date, a.time, a.rid) < std::tie(b.date, b.time, b.rid);
    };
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.isEmpty()) continue;
        const QStringList v = line.split(QLatin1Char(','));
        // A line too short to hold the NTP mark counts for nothing, so it shows up as a station
        // count below the manifest's.
        if (v.size() < 16) continue;
        ++perStation[v[0]];
        if (v[15] == QLatin1String("N")) ++ntpN;
        const At a{v[2], v[7], v[10].toLongLong()};
        // The two tests stand apart because the first record read is both the earliest and the
        // latest so far.
        if (!first || before(a, *first)) first = a;
        if (!last || before(*last, a)) last = a;
    }
    QStringList out;
    // QMap runs through its keys in sorted order, which has to match the manifest's order by DOOR.
    for (auto it = perStation.cbegin(); it != perStation.cend(); ++it)
        out << QStringLiteral("station ") + it.key().trimmed() + QStringLiteral(": ") +
                   QString::number(it.value());
    out << QStringLiteral("NTP N: ") + QString::number(ntpN);
    out << QStringLiteral("first: ") + (first ? first->date + QLatin1Char(' ') + first->time : QString());
    out << QStringLiteral("last: ") + (last ? last->date + QLatin1Char(' ') + last->time : QString());
    return out;
}

// The manifest and the class's own record files are read whole; no real class comes near these
// sizes, alone or together. Every other entry is only hashed, block by block.
constexpr qint64 kManifestCap = 16LL << 20;
constexpr qint64 kRecordFileCap = 64LL << 20;
// Counts only the entries kept whole after the manifest, which has its own cap. Two entries of 64
// MiB just fill it; one more byte to keep is too large.
constexpr qint64 kPackageReadCap = 128LL << 20;

namespace
{
// What the check reads of a package: each entry's hash and size, and the class's files whole.
struct PackageRead {
    // Leaves out the manifest that was read first and its signature, neither of which the manifest
    // lists.
    QMap<QString, ManifestFile> present;
    QString manifestName, classNo;
    QByteArray manifest, signature, keyText, recordHashes, records;
    // Tells an empty record file from one that is not there, which records alone cannot.
    bool hasRecords = false;
    PackageTrail trail;
    bool readable = true;
    qint64 held = 0; // bytes read whole so far
};

// The package's manifest: the first one at its top, read whole (its class names the files the
// check reads whole).
void readManifest(zip_t* za, PackageRead& p)
{
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString name =
            QString::fromUtf8(zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS));
        // Only the top of the package counts: "PIC/x_Manifest.txt" is passed over here and later
        // treated like any other file.
        if (name.contains(QLatin1Char('/')) || !name.endsWith(kManifestSuffix)) continue;
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!f) return;
        QByteArray block(1 << 16, Qt::Uninitialized);
        // The size is tested before each read, so at most one block goes past the cap. A manifest
        // over the cap is then emptied, and VerifyEvidence treats it as absent.
        for (zip_int64_t got;
             p.manifest.size() <= kManifestCap &&
             (got = zip_fread(f, block.data(), static_cast<zip_uint64_t>(block.size()))) > 0;)
            p.manifest += block.left(static_cast<int>(got));
        zip_fclose(f);
        if (p.manifest.size() > kManifestCap) p.manifest.clear();
        p.manifestName = name;
        static const QRegularExpression classLine(QStringLiteral("^class: (.*)$"),
                                                  QRegularExpression::MultilineOption);
        // Without a class line this is empty, and wholeOf() then takes no entry for the record
        // file.
        p.classNo = classLine.match(QString::fromUtf8(p.manifest)).captured(1).trimmed();
        return;
    }
}

// Where an entry read whole goes; nullptr for an entry that is only hashed.
QByteArray* wholeOf(const QString& name, PackageRead& p)
{
    // Needs readManifest() to have run. From "11300000002_Manifest.txt" the prefix is
    // "11300000002". The companion files go by this prefix, while the record file goes by the
    // class named inside the manifest.
    const QString prefix = p.manifestName.left(p.manifestName.size() - kManifestSuffix.size());
    if (name == prefix + kManifestSignatureSuffix) return &p.signature;
    if (name == prefix + kVenueKeySuffix) return &p.keyText;
    if (name == prefix + kAuditTrailSuffix) return &p.trail.trail;
    if (name == prefix + kCorrectionsSuffix) return &p.trail.corrections;
    if (name == prefix + kRecordHashesSuffix) return &p.recordHashes;
    if (!p.classNo.isEmpty() && name == p.classNo + QStringLiteral(".csv")) return &p.records;
    return nullptr;
}

// One entry hashed, and kept whole when it is one of the class's files, within the caps.
void readEntry(zip_t* za, zip_uint64_t i, const QString& name, PackageRead& p, QStringList& lines)
{
    zip_file_t* f = zip_fopen_index(za, i, 0);
    if (!f) {
        p.readable = false;
        lines << QStringLiteral("unreadable: ") + escapedName(name);
        return;
    }
    QByteArray* whole = wholeOf(name, p);
    QByteArray read;
    Sha256 h;
    qint64 size = 0;
    bool tooLarge = false;
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (zip_int64_t got; (got = zip_fread(f, block.data(), static_cast<zip_uint64_t>(block.size()))) > 0;) {
        h.add(block.constData(), got);
        size += got;
        // An entry that is only hashed has no size limit, as just one block of it is in memory at
        // a time.
        if (!whole) continue;
        // Tested before the block is kept, so memory stays within the caps. An entry given up
        // here, like one that cannot be opened, never enters present; if the manifest lists it, it
        // is also reported as missing.
        if (size > kRecordFileCap || p.held + size > kPackageReadCap) {
            tooLarge = true;
            break;
        }
        read += block.left(static_cast<int>(got));
    }
    zip_fclose(f);
    if (tooLarge) {
        p.readable = false;
        lines << QStringLiteral("too large: ") + escapedName(name);
        return;
    }
    if (whole) {
        // Two entries of one name hold for neither: their texts are put together.
        p.held += read.size();
        *whole += read;
        if (whole == &p.records) p.hasRecords = true;
        if (whole == &p.trail.trail) p.trail.hasTrail = true;
        if (whole == &p.trail.corrections) p.trail.hasCorrections = true;
    }
    // The manifest's signature is not listed in it; a second manifest is a file the first does not list.
    if (whole != &p.signature) p.present.insert(name, {h.hex(), size});
}

PackageRead readPackage(zip_t* za, QStringList& lines)
{
    PackageRead p;
    // Must come before the loop: which entries are kept whole depends on the manifest's name and
    // class, and the manifest may stand anywhere in the zip.
    readManifest(za, p);
    std::set<QString> seen;
    int manifests = 0;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString name =
            QString::fromUtf8(zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS));
        // Folder entries are skipped because the manifest lists files only; they would otherwise
        // be reported as added.
        if (name.endsWith(QLatin1Char('/'))) continue;
        // Tools read one of two entries of one name, the check another: the package is not one.
        if (!seen.insert(name).second)
            lines << QStringLiteral("two entries of one name: ") + escapedName(name);
        if (!name.contains(QLatin1Char('/')) && name.endsWith(kManifestSuffix) && ++manifests > 1)
            lines << QStringLiteral("second manifest: ") + escapedName(name);
        // Skips just one entry. A second one of the same name finds manifests at 2, is read like
        // any file and enters present.
        if (manifests == 1 && name == p.manifestName) continue; // read already; it lists the others
        readEntry(za, static_cast<zip_uint64_t>(i), name, p, lines);
    }
    return p;
}

// The files the manifest lists against those the package holds, and its record summary.
void checkFiles(const PackageRead& p, QStringList& lines)
{
    // Each line added here makes the package fail, so nothing merely informative belongs in it.
    // The files are compared both ways: listed but absent or different, then present but not
    // listed.
    const QString manifestText = QString::fromUtf8(p.manifest);
    const QMap<QString, ManifestFile> listed = manifestFiles(manifestText);
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        const auto f = p.present.constFind(it.key());
        if (f == p.present.cend())
            lines << QStringLiteral("missing: ") + escapedName(it.key());
        else if (f->hash != it->hash || f->size != it->size)
            lines << QStringLiteral("changed: ") + escapedName(it.key());
    }
    for (auto it = p.present.cbegin(); it != p.present.cend(); ++it)
        if (!listed.contains(it.key())) lines << QStringLiteral("added: ") + escapedName(it.key());
    const QString recordName = p.classNo + QStringLiteral(".csv");
    if (!p.hasRecords)
        lines << QStringLiteral("no record file in the package: ") + escapedName(recordName);
    else if (RecordSummaryOf(p.records) != manifestRecords(manifestText))
        lines << QStringLiteral("records: the manifest's summary differs from ") + escapedName(recordName);
    // A changed record file: which record it is, from the package's hash of each of its lines.
    const bool recordsChanged = listed.contains(recordName) && p.present.contains(recordName) &&
                                listed.value(recordName).hash != p.present.value(recordName).hash;
    // Only adds detail to the "changed" line above; without the file of record hashes the change
    // is still reported, but not which records it touches.
    if (recordsChanged && !p.recordHashes.isEmpty() && p.hasRecords)
        lines << RecordsThatDiffer(escapedName(recordName), p.records, p.recordHashes);
    CheckEvidenceTrail(manifestText, p.trail, lines);
}

// Whom the package names as its maker, against the keys the auditor trusts.
void checkSigner(const SignatureCheck& signer, const QList<QByteArray>& trusted, EvidenceCheck& out)
{
    out.lines << QStringLiteral("OK: the package agrees with its own manifest and its own record file");
    if (!signer.signedBy) {
        out.lines << QStringLiteral("not trusted: the package is unsigned, so it does not say who made it");
        return;
    }
    // Needs the same key bytes in the caller's list, so with an empty list no package is trusted.
    // Agreement with itself and trust in its maker are separate results: a package can be ok and
    // not trusted.
    out.trusted = trusted.contains(signer.key);
    out.lines << (out.trusted
                      ? QStringLiteral("signed by the trusted venue key ") + KeyFingerprint(signer.key)
                      : signer.line + QStringLiteral(", which is not among the trusted keys"
                                                     " (--venue-key): compare it with the key the"
                                                     " venue publishes before trusting it"));
}
} // namespace

EvidenceCheck VerifyEvidence(const QString& zipFile, const QList<QByteArray>& trustedKeys)
{
    EvidenceCheck out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &err);
    if (!za) {
        out.lines << QStringLiteral("cannot read the package: ") + zipFile;
        return out;
    }
    const PackageRead p = readPackage(za, out.lines);
    // Closes the archive without writing to it. PackageRead holds its own copies, so the archive
    // is not needed after this.
    zip_discard(za);
    // Also covers a manifest that could not be opened, was over the cap or holds no bytes. Nothing
    // can be compared without it, so the check ends here with ok unset.
    if (p.manifest.isEmpty()) {
        out.lines << QStringLiteral("no manifest in the package");
        return out;
    }
    checkFiles(p, out.lines);
    // The manifest goes in as the exact bytes read, since a signature holds for those bytes and
    // not for a tidied text; only the signature's own surrounding white space is dropped.
    const SignatureCheck signer = CheckEvidenceSignature(p.manifest, p.signature.trimmed(), p.keyText);
    if (!signer.ok) out.lines << signer.line;
    // Has to be settled before checkSigner(), which adds its findings to the same lines: from
    // there on, lines no longer mean failure.
    out.ok = p.readable && out.lines.isEmpty();
    if (out.ok) checkSigner(signer, trustedKeys, out);
    return out;
}

// Returns the number of people, not of records: someone with ten records in the class counts once,
// and an ID without a row in PSPN does not count. The count and the update must keep the same
// condition. The earlier STATUS plays no part, so a second call returns the same number if the
// data has not changed.
int MarkPersonnelRecords(const QString& courseId)
{
    const QVariantList range = PrefixRange(courseId.trimmed());
    const QString people = QStringLiteral(
        " from PSPN where IDNO in (select IDNO from PSIO where INDEX_KEY >= ? and INDEX_KEY < ?)");
    const int count = QueryScalar(QStringLiteral("select count(*)") + people, {range[0], range[1]}).toInt();
    ExecOrThrow(QStringLiteral("update PSPN set STATUS = 'A' where IDNO in"
                               " (select IDNO from PSIO where INDEX_KEY >= ? and INDEX_KEY < ?)"),
                Con1(), {range[0], range[1]});
    return count;
}
