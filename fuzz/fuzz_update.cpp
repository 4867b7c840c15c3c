// Update packages from outside: unpacking writes nothing outside the unpack folder, with and
// without a password.
#include "FuzzSupport.h"
#include "admin/UpdateRules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTemporaryDir dir;
    // Written relative to the working folder, a file would land here and be seen by the check.
    QDir::setCurrent(dir.path());
    const QString package = dir.path() + QStringLiteral("/PresvoUpdate.zip");
    QFile f(package);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(Bytes(data, size));
    f.close();
    const QString unpack = dir.path() + QStringLiteral("/UnZip");
    for (const QString& password : {QString(), QStringLiteral("Kolvreta")}) {
        UnpackUpdatePackage(package, unpack, password);
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            Require(p == package || p == unpack || p.startsWith(unpack + QLatin1Char('/')),
                    "nothing outside the unpack folder");
        }
    }
    return 0;
}
