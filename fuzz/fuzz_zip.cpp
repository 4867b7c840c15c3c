// Archives from outside: unpacking never writes outside its target, and the evidence check reads
// any package.
#include "FuzzSupport.h"
#include "service/Evidence.h"
#include "common/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTemporaryDir dir;
    // Written relative to the working folder, a file would land here and be seen by the check.
    QDir::setCurrent(dir.path());
    const QString zip = dir.path() + QStringLiteral("/in.zip");
    QFile f(zip);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(Bytes(data, size));
    f.close();
    UnzipFile(dir.path(), QStringLiteral("in.zip"), QStringLiteral("out"));
    // Everything written is the archive itself or below the target.
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        Require(p == zip || p.startsWith(dir.path() + QStringLiteral("/out")), "nothing outside the target");
    }
    VerifyEvidence(zip);
    return 0;
}
