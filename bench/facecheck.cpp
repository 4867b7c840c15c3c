// The photographs' face check at the desk: a swipe's time to its banner with the check on, as a
// ratio to the same with it off, at a swipe every 200 ms (target <= 1.05) and every 50 ms (target
// <= 1.2): the check runs after the banner, on a thread of its own, and must not be felt; and the
// check of one photograph as a ratio to decoding it.
#include "BenchSupport.h"
#include "FaceSet.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "platform/FaceDetector.h"
#include "station/StationDevices.h"
#include "station/StationWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace
{
const QString kClass = QStringLiteral("1130000000101");

// A camera whose frame is a face photograph of a Debian package (or a drawn face without it).
class BenchCamera : public Camera
{
public:
    QImage frame;
    BenchCamera()
    {
        frame = QImage(640, 480, QImage::Format_RGB888);
        frame.fill(QColor(70, 80, 90));
        const QImage face(QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/astronaut.png"));
        QPainter p(&frame);
        if (!face.isNull())
            p.drawImage(QRect(80, 0, 480, 480), face);
        else
            p.drawEllipse(240, 100, 160, 220);
    }
    QStringList devices() override { return {QStringLiteral("bench camera")}; }
    bool start(int) override { return true; }
    QStringList sizes() override { return {QStringLiteral("640x480")}; }
    void setResolution(int) override {}
    QImage currentFrame() const override { return frame; }
    void stop() override {}
};

// Boxes answered by their default, their texts on the standard error.
class BenchDialogs : public Dialogs
{
public:
    void message(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void error(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    Button askWithButtons(const QString& text, Kind, const QList<ButtonSpec>&, Button defaultButton) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return defaultButton;
    }
};

void seed(int people)
{
    ExecOrThrow(QStringLiteral(
                    "insert into Courses (CourseId, Echelon, Course, DateStart, DateEnd, TimeStart, TimeEnd,"
                    " SignType, Signer, Bookin) values ('11300000001', '01', '研習班', '2024/05/25',"
                    " '2024/05/25', '09:00', '16:00', '110000', '外部', 1)"),
                Con1());
    ExecOrThrow(QStringLiteral("insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd)"
                               " values (?, 'X101', '行政程序法', '2024/05/25', '09:00', '12:00')"),
                Con1(), {kClass});
    Transaction tx(Con1());
    for (int i = 0; i < people; ++i)
        ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values (?, ?, ?)"), Con1(),
                    {kClass, QStringLiteral("A%1").arg(100000000 + i), QStringLiteral("學員%1").arg(i)});
    tx.commit();
}

// Swipes to their banners, one every `paceMs` (at 50 ms far faster than people pass a desk, so the
// earlier checks still run), in microseconds.
Timing swipes(BenchCamera& camera, bool faceCheck, int first, int count, int paceMs)
{
    WriteIni(QStringLiteral("Base"), QStringLiteral("相片人臉檢查"),
             faceCheck ? QStringLiteral("True") : QStringLiteral("False"));
    StationWindow w({&camera, nullptr, nullptr, nullptr});
    w.activate();
    w.chooseType(QStringLiteral("0"));
    std::vector<double> us;
    QElapsedTimer t;
    for (int i = 0; i < count; ++i) {
        t.start();
        w.record(QStringLiteral("A%1").arg(100000000 + first + i), QStringLiteral("KB"));
        us.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < paceMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    while (w.faceChecksRunning() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}
// The labelled set's confusion table: rows what the clerk must be told, columns what was told.
void confusion()
{
    const FaceOutcome kinds[] = {FaceOutcome::One,      FaceOutcome::None,   FaceOutcome::Several,
                                 FaceOutcome::TooSmall, FaceOutcome::CutOff, FaceOutcome::Unchecked};
    int table[6][6] = {};
    int right = 0, all = 0;
    for (const LabelledFrame& f : FaceSet()) {
        const FaceOutcome told = FindFaces(f.frame).outcome;
        table[static_cast<int>(f.label)][static_cast<int>(told)] += 1;
        right += told == f.label;
        ++all;
    }
    std::printf("faces     labelled set: %d of %d right (%.1f %%; target >= 95 %%, no false face)\n", right,
                all, 100.0 * right / all);
    std::printf("faces     %-9s", "told:");
    for (const FaceOutcome k : kinds)
        std::printf(" %9s", OutcomeName(k));
    std::printf("\n");
    for (const FaceOutcome label : kinds) {
        if (label == FaceOutcome::Unchecked) continue;
        std::printf("faces     %-9s", OutcomeName(label));
        for (const FaceOutcome k : kinds)
            std::printf(" %9d", table[static_cast<int>(label)][static_cast<int>(k)]);
        std::printf("\n");
    }
}
} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    QTemporaryDir dir;
    FixedClock clock(QDateTime(QDate(2024, 5, 25), QTime(9, 1, 0)));
    if (const QString error = openBenchProgram(dir.path() + QLatin1Char('/'), &clock); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    BenchDialogs dialogs;
    appState().dialogs = &dialogs;
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到拍照"), QStringLiteral("True"));
    const int rounds = 4;
    const struct {
        int paceMs, count;
        double target;
    } paces[] = {{200, std::max(10, count / 4), 1.05}, {50, count, 1.2}};
    int first = 0;
    for (const auto& pace : paces)
        first += 2 * rounds * pace.count;
    seed(first);
    BenchCamera camera;
    first = 0;
    for (const auto& pace : paces) {
        // Off and on by turns: the machine's drift falls on both.
        std::vector<double> offs, ons;
        for (int r = 0; r < rounds; ++r) {
            offs.push_back(swipes(camera, false, first, pace.count, pace.paceMs).medianUs);
            ons.push_back(swipes(camera, true, first + pace.count, pace.count, pace.paceMs).medianUs);
            first += 2 * pace.count;
        }
        const double off = median(offs), on = median(ons);
        std::printf("desk      a swipe every %3d ms, to its banner: check off median %.0f us, on %.0f us:"
                    " ratio %.3f (target <= %.2f)\n",
                    pace.paceMs, off, on, on / off, pace.target);
    }
    std::printf("desk      records %d, photographs checked %d (one face: %d)\n",
                QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(),
                QueryScalar(QStringLiteral("select count(FaceCheck) from PSIO")).toInt(),
                QueryScalar(QStringLiteral("select count(*) from PSIO where FaceCheck = '1'")).toInt());

    confusion();
    // The cost of a check against decoding the photograph, for a frame with a face (found at
    // the first look) and one without (every look taken).
    for (const auto& [what, frame] : {std::pair{"with a face", camera.frame},
                                      std::pair{"without a face", FaceFrame(FaceFrameKind::None)}}) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        frame.save(&buffer, "JPEG", 15);
        const int n = std::max(5, count / 20);
        const Timing decode = measure(n, [&](int) { QImage::fromData(jpeg, "JPEG"); });
        const Timing check = measure(n, [&](int) { FindFaces(QImage::fromData(jpeg, "JPEG")); });
        printRow(QStringLiteral("photo"),
                 QStringLiteral("check of a 640x480 photo %1").arg(QLatin1String(what)), check, decode);
    }
    return 0;
}
