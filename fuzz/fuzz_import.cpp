// A class imported from the service's answers into a database in memory. The input is the class
// list document, a NUL byte, and the registrant document. Whatever they say, nothing of another
// class changes, everything the import writes is of the class it names, and an import that fails
// writes nothing.
#include "FuzzDatabase.h"
#include "FuzzSupport.h"
#include "service/CloudImport.h"
#include "service/ServiceClient.h"
#include "common/Files.h"

#include <QDateTime>

namespace
{
// Every row of the class tables, keyed by table, as text.
QStringList allRows()
{
    QStringList out;
    for (const char* table : {"Courses", "Course", "Booking", "PSIO"}) {
        QSqlQuery q(Con1());
        q.exec(QStringLiteral("select * from %1 order by 1").arg(QLatin1String(table)));
        while (q.next()) {
            QStringList values{QLatin1String(table)};
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            out << values.join(QLatin1Char('|'));
        }
    }
    return out;
}

// The rows added or changed by the import belong to its class: their key begins with its number.
void requireOwnClass(const QStringList& before, const QStringList& after, const QString& classNo)
{
    for (const QString& row : after) {
        if (before.contains(row)) continue;
        const QStringList v = row.split(QLatin1Char('|'));
        // The key is the second column of Courses (CourseId) and of Course and Booking (INDEX_KEY).
        Require(v.size() > 2 && v[2].startsWith(classNo), "a written row is of the imported class");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Bytes(data, size);
    const qsizetype cut = bytes.indexOf('\0');
    const QByteArray listDocument = cut < 0 ? bytes : bytes.left(cut);
    const QString registrants = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));
    const std::optional<QJsonArray> classes = ClassArrayOf(listDocument);
    if (!classes) return 0;
    const RegistrantDoc doc = ParseRegistrantDoc(registrants);
    for (const ListedClass& c : ListClasses(*classes, QDate(2024, 6, 1))) {
        if (c.empty()) continue;
        ResetFuzzDatabase();
        const QStringList other = OtherClassState(QStringLiteral("*"));
        const QStringList before = allRows();
        const ImportOutcome o = ImportClass(c, doc, listDocument, QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
        const QStringList after = allRows();
        if (!o.error.isEmpty()) {
            Require(after == before, "a failed import writes nothing");
            continue;
        }
        Require(IsPlainClassNumber(c.classNo), "only a plain class number is imported");
        Require(c.classNo == kOtherClass || OtherClassState(QStringLiteral("*")) == other,
                "another class is left as it was");
        requireOwnClass(before, after, c.classNo);
    }
    return 0;
}
