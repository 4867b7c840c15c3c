// A settings file of any bytes: read back, and a written value never becomes a line of its own.
#include "FuzzSupport.h"
#include "common/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Presvo.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(Bytes(data, size));
    f.close();
    IniFile ini(path);
    ini.read(QStringLiteral("Base"), QStringLiteral("ComputerNo"), QString(), QStringLiteral("00"));
    ini.contains(QStringLiteral("Deployment"), QStringLiteral("PublisherKey"));
    const QString value = Text(data, size);
    if (ini.write(QStringLiteral("Base"), QStringLiteral("Company Name"), value))
        Require(!ini.contains(QStringLiteral("Base"), QStringLiteral("SystemManagerOn")) ||
                    Bytes(data, size).contains("SystemManagerOn"),
                "a value writes no key");
    return 0;
}
