// Photographs as outside bytes (they come with other stations' records): decoded for the screens
// and the sheets, never larger than their box, never decoded whole when they claim a huge size.
#include "FuzzSupport.h"
#include "common/PhotoImage.h"

#include <QBuffer>
#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The image plug-ins are found through the application's library paths.
    static int argc = 1;
    static char name[] = "fuzz_photo";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    QByteArray bytes = Bytes(data, size);
    for (const QSize box : {QSize(120, 90), QSize(360, 270), QSize(1, 1)}) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QImage image = ReadPhoto(&buffer, box);
        Require(image.isNull() || (image.width() <= box.width() && image.height() <= box.height()),
                "within its box");
    }
    return 0;
}
