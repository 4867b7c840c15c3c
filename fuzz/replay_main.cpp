// Replays a harness's corpus with the normal build (no fuzzing): every file of the folders given,
// once. A crash or a broken property ends the run, as it would end a fuzzing run.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Every input is listed first, by absolute path: a harness may change the working folder.
    QStringList inputs;
    for (int i = 1; i < argc; ++i) {
        QDirIterator it(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath(), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            inputs << it.next();
    }
    int files = 0;
    for (const QString& input : inputs) {
        QFile f(input);
        if (!f.open(QIODevice::ReadOnly)) return 2;
        const QByteArray bytes = f.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        ++files;
    }
    std::printf("%d inputs replayed\n", files);
    return files > 0 ? 0 : 1;
}
