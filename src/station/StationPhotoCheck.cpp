/*
 * Checks the faces in a desk photograph on a background thread, stores the outcome with the record
 * and shows a note at the foot of the result banner. check() remembers the record and queues a
 * job; the job works through a database connection of its own thread and posts the code back to
 * the main thread, where checked() updates the note. The widgets, inHand_ and running_ are touched
 * on the main thread only. A result is shown only while its record and photograph are still the
 * ones in hand.
 */
#include "StationPhotoCheck.h"
#include "StationLook.h"
#include "StationPanels.h"
#include "common/Sql.h"
#include "data/Database.h"
#include "platform/FaceModule.h"
#include "records/PhotoCheck.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThreadPool>

using namespace station_look;

namespace
{
// One check at a time, at a low priority: the desk's own thread keeps the processor it needs.
QThreadPool& photoCheckPool()
{
    static QThreadPool pool;
    // The initialiser of a local static runs once, so the pool is set up before its first use.
    // With one thread, jobs run in the order they were queued, which the destructor relies on.
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        pool.setThreadPriority(QThread::LowPriority);
        return true;
    }();
    (void)once;
    return pool;
}

// The check's own connection to the working database, made on the pool's thread (a connection
// belongs to the thread that made it) and made again when the station opened another database.
struct CheckConnection {
    // `name` is empty while there is no connection; `of` identifies the database it was cloned
    // from.
    QString name, of;
    ~CheckConnection() { close(); }
    void close()
    {
        if (name.isEmpty()) return;
        ForgetStatements(name);
        // The temporary handle is gone at the end of this statement. Qt wants no handle left in
        // use when removeDatabase() runs on the next line.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
        name.clear();
    }
};
// One per thread: the destructor also closes the connection when an idle pool thread ends, and the
// next thread starts with an empty name and makes its own.
thread_local CheckConnection checkConnection;

// Keeps the outcome with the record through the check's connection; the error text or empty.
QString keepOnCheckThread(const QString& databaseOf, int rid, const QString& station, const QString& code)
{
    // Gives each clone a new name (FaceCheck0, FaceCheck1), so a later one never replaces an
    // earlier one in Qt's list of connections.
    static QAtomicInt made;
    if (checkConnection.of != databaseOf) checkConnection.close();
    if (checkConnection.name.isEmpty()) {
        checkConnection.name = QStringLiteral("FaceCheck%1").arg(made.fetchAndAddRelaxed(1));
        checkConnection.of = databaseOf;
        QSqlDatabase::cloneDatabase(QStringLiteral("Con1"), checkConnection.name);
    }
    QSqlDatabase db = QSqlDatabase::database(checkConnection.name, false);
    // A clone copies the settings but is not open yet. After a failed open the name stays, so the
    // next check tries the same connection again.
    if (!db.isOpen() && !db.open()) return db.lastError().text();
    return KeepFaceCheck(db, rid, station, code);
}
} // namespace

PhotoCheckPart::PhotoCheckPart(ResultBanner* banner, std::function<bool()> cameraReady, QObject* parent)
    : QObject(parent), banner_(banner), cameraReady_(std::move(cameraReady))
{
    // Children of the banner, so both hide with it and showNote() can place them in its
    // coordinates.
    note_ = new QLabel(banner_);
    note_->setObjectName(QStringLiteral("faceNote"));
    note_->setAlignment(Qt::AlignCenter);
    note_->setFont(face(18));
    note_->setStyleSheet(QStringLiteral("color: #FFC000; background: rgba(0, 0, 0, 110);"));
    note_->hide();
    retakeButton_ = new QPushButton(QStringLiteral("重拍"), banner_);
    retakeButton_->setObjectName(QStringLiteral("retakeButton"));
    retakeButton_->setFocusPolicy(Qt::NoFocus);
    retakeButton_->setAutoDefault(false);
    retakeButton_->setFont(face(16));
    retakeButton_->hide();
    connect(retakeButton_, &QPushButton::clicked, this, &PhotoCheckPart::retakeAsked);
}

PhotoCheckPart::~PhotoCheckPart()
{
    // The connection can be reached only from the pool's thread, so closing it is a job too. It
    // queues behind the checks still waiting, and waitForDone() holds the destructor until all
    // have run.
    photoCheckPool().start([] { checkConnection.close(); });
    photoCheckPool().waitForDone();
}

void PhotoCheckPart::hideNote()
{
    note_->hide();
    retakeButton_->hide();
    if (banner_->noteSpace() != 0) banner_->setNoteSpace(0);
}

// The note in amber under the name, the outcome's lines fitted above it.
void PhotoCheckPart::showNote(const QString& text, bool retake)
{
    const int h = 36;
    banner_->setNoteSpace(h);
    note_->setText(text);
    // For a banner 600 by 200 with the button, the note takes x 0 to 508 from y 164, and the
    // button 88 by 32 at 510, 166.
    note_->setGeometry(0, banner_->height() - h, banner_->width() - (retake ? 92 : 0), h);
    retakeButton_->setGeometry(banner_->width() - 90, banner_->height() - h + 2, 88, h - 4);
    note_->show();
    note_->raise();
    retakeButton_->setVisible(retake);
    if (retake) retakeButton_->raise();
}

void PhotoCheckPart::check(int rid, const QString& path, const QImage& frame, bool enabled,
                           const QString& station)
{
    // Set even when no check follows: retake() needs the path, and a late result for the previous
    // record must no longer match.
    inHand_ = {rid, path};
    if (!enabled || rid == 0 || path.isEmpty()) return;
    ++running_;
    // Carried through the job but looked at only on the main thread, where the part is destroyed,
    // so it cannot vanish between the test and the call.
    QPointer<PhotoCheckPart> self(this);
    const QString databaseOf = database::connectionIdentity(Con1());
    photoCheckPool().start([self, rid, path, frame, databaseOf, station] {
        // The camera's own frame when the desk has it; the stored photograph otherwise.
        const QString code = FaceCode(CheckFaces(frame.isNull() ? QImage(path) : frame).outcome);
        if (!code.isEmpty())
            if (const QString error = keepOnCheckThread(databaseOf, rid, station, code); !error.isEmpty())
                qWarning("face check of record %d not kept: %s", rid, qPrintable(error)); // the record stands
        // Posted to qApp rather than to the part, which may be gone by then. An empty code is not
        // stored but still comes back, so running_ is counted down.
        QMetaObject::invokeMethod(
            qApp,
            [self, rid, path, code] {
                if (self) self->checked(rid, path, code);
            },
            Qt::QueuedConnection);
    });
}

// The count and done() apply to every result, also one whose record has left the banner; only the
// note depends on what is in hand.
void PhotoCheckPart::checked(int rid, const QString& path, const QString& code)
{
    --running_;
    if (inHand_.rid == rid && inHand_.path == path && banner_->isVisible()) {
        const QString notice = FaceCheckNotice(code);
        if (notice.isEmpty())
            hideNote();
        else
            showNote(notice, cameraReady_());
    }
    emit done(rid, code);
}

QString PhotoCheckPart::retake(const QByteArray& jpeg, const QImage& frame, bool enabled,
                               const QString& station)
{
    // A copy, because check() assigns inHand_ while still reading the path it was passed.
    const InHand photo = inHand_;
    if (photo.path.isEmpty()) return {};
    // On failure the desk gets the error and neither the note nor the check starts.
    if (const QString error = RetakePhotograph(photo.path, jpeg); !error.isEmpty()) return error;
    showNote(QStringLiteral("重新檢查相片中…"), false);
    check(photo.rid, photo.path, frame, enabled, station);
    return {};
}
