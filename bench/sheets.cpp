// The photo sheet of a lesson with 300 trainees and six 640×480 photographs each, written as PDF,
// against decoding and scaling those photographs alone (the floor), in the same run. Target: at
// most 2. Also prints the file size and the peak memory of the process.
#include "reports/Sheets.h"
#include "BenchSupport.h"
#include "common/AppState.h"
#include "reports/ReportPainter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace reports;

namespace
{
// Writes 1800 generated JPEG files to a temporary folder and names them in a SheetData, then in
// each round times a plain decode of those files followed by WriteReportPdf on the report that
// SheetLayout made. Pictures and layout are finished before the timer starts, so neither figure
// contains them. The medians of the two series give the printed ratio. A failed PDF ends the run
// with status 1, whereas an unreadable photograph is only reported.
constexpr int kTrainees = 300;
constexpr int kPhotos = 6;

// A webcam-like picture: a face on a background with sensor noise, so that it compresses as a
// photograph does.
void writePhoto(const QString& path, int seed)
{
    QRandomGenerator random(seed);
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 640; ++x) {
            const int n = static_cast<int>(random.bounded(24));
            // The same noise goes to all three channels, and the sums stay below 256, so none
            // wraps round: the largest is blue with 120 + 59 + 23 = 202.
            line[x] = qRgb(60 + x / 8 + n, 80 + y / 8 + n, 120 + (seed % 60) + n);
        }
    }
    QPainter p(&image);
    p.setBrush(QColor(230, 200, 170));
    p.drawEllipse(QRect(230, 90, 180, 240));
    p.end();
    image.save(path, "JPEG", 90);
}

} // namespace

int main(int argc, char* argv[])
{
    // This has to precede QGuiApplication, which picks its platform plugin when constructed; a
    // platform or display already set is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;
    QTemporaryDir dir;
    appState().ProgramFolder = QStringLiteral(PRESVO_STAGE_DIR) + QLatin1Char('/');

    SheetData d;
    d.kind = SheetKind::Photo;
    d.ioMask = QStringLiteral("111111");
    d.dateText = QStringLiteral("1130105(五)");
    d.photoFolder = dir.path();
    d.placeholder = appState().ProgramFolder + QStringLiteral("NoSign.jpg");
    QStringList files;
    for (int i = 0; i < kTrainees; ++i) {
        SheetRow r;
        r.id = QStringLiteral("A1%1").arg(i, 8, 10, QLatin1Char('0'));
        r.name = QStringLiteral("學員%1").arg(i);
        r.jobType = QStringLiteral("學員");
        r.mobile = QStringLiteral("0912345678");
        // Three pairs of an in and an out picture make the six photographs of a trainee.
        for (int p = 0; p < 3; ++p) {
            r.iTime[p] = QStringLiteral("09000");
            r.oTime[p] = QStringLiteral("12000");
            r.ipic[p] = QStringLiteral("%1-%2-in.jpg").arg(i).arg(p);
            r.opic[p] = QStringLiteral("%1-%2-out.jpg").arg(i).arg(p);
            files << r.ipic[p] << r.opic[p];
        }
        d.rows << r;
    }
    // The index is the seed, so each file gets its own noise and the same picture in each run.
    for (int i = 0; i < files.size(); ++i)
        writePhoto(dir.filePath(files[i]), i);
    const BandedReport report = SheetLayout(d);
    const QSize box(189, 142); // 16 × 12 mm at 300 dots per inch

    std::vector<double> floor, sheet;
    qint64 size = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        for (const QString& f : files) {
            QImageReader reader(dir.filePath(f));
            // The size comes from the file's header, and setting the scaled size before read()
            // lets the JPEG decoder shrink while decoding. 640×480 fitted into the box gives 142 *
            // 640 / 480 = 189 by 142.
            reader.setScaledSize(reader.size().scaled(box, Qt::KeepAspectRatio));
            if (reader.read().isNull()) std::fprintf(stderr, "unreadable %s\n", qPrintable(f));
        }
        floor.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        t.restart();
        const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
        if (const QString error = WriteReportPdf(report, pdf); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        sheet.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        size = QFileInfo(pdf).size();
    }
    rusage usage{};
    // Taken before the report is laid out again for the page count below, so that layout is not in
    // the peak; making the pictures and the plain decoding are. Linux gives ru_maxrss in
    // kilobytes, hence the division by 1024.
    getrusage(RUSAGE_SELF, &usage);
    const double f = median(floor), s = median(sheet);
    std::printf("photo sheet, %d trainees, %d photographs: %.0f ms; decoding and scaling alone %.0f ms; "
                "ratio %.2f (target <= 2)\n",
                kTrainees, static_cast<int>(files.size()), s, f, s / f);
    std::printf("PDF %.1f MB, %d pages; peak memory %.0f MB (target < 500)\n",
                static_cast<double>(size) / 1e6, PageCount(LayOutReport(report)),
                static_cast<double>(usage.ru_maxrss) / 1024);
    return 0;
}
