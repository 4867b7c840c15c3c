/*
 * Runs the web-service operations of the class and lesson screens as chains of callbacks, in which
 * each request starts from the answer to the one before. Operations on protected data go through
 * guarded, which asks the service about the token in CheckToken(); identityCheck is what fills
 * that token. sendEvidence and uploadRecords set marker_ first, because uploadEvidence chooses the
 * file to send by it. importClass and uploadLessons do not use the guard and fetch a token of
 * their own for the request. Failures are shown where they occur and end the chain, and values
 * needed later are captured by copy, since the caller's variables may be gone by then.
 */
#include "ServiceActions.h"
#include "EvidenceTrail.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Confirm.h"
#include "common/Dialogs.h"
#include "common/Files.h"
#include "common/Sql.h"
#include "data/ClassKey.h"
#include "data/DataModule.h"
#include "records/ClassSeal.h"
#include "reports/ReportRun.h"
#include "schedule/LessonRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <memory>

namespace
{
Dialogs& dialogs()
{
    // Looked up at each call, so a late callback gets the current dialogs; appState().dialogs must
    // be set before an operation starts.
    return *appState().dialogs;
}

// A class number an operation may take: chosen, and one that names no other folder. Otherwise
// the clerk is told why and false is returned.
bool classNumberTaken(const QString& classNo)
{
    // Blanks alone count as nothing chosen.
    if (classNo.trimmed().isEmpty()) {
        dialogs().message(QStringLiteral("尚未選定講習"));
        return false;
    }
    if (!IsPlainClassNumber(classNo.trimmed())) {
        dialogs().error(ClassNumberMessage(classNo.trimmed()));
        return false;
    }
    return true;
}

} // namespace

// Both pointers are kept and not deleted here. client_ is used without a null test and has to
// outlive the callbacks; browser_ may be null, and then no page is opened.
ServiceActions::ServiceActions(ServiceClient* client, Browser* browser, QObject* parent)
    : QObject(parent), client_(client), browser_(browser)
{
}

// Fetches a new token and opens the check page for it. Whether the check succeeded is not known
// here: guarded asks the service at the next protected operation.
void ServiceActions::identityCheck(std::function<void()> done)
{
    client_->get_CheckToken([this, done](const Outcome<QString>& token) {
        if (!token.ok()) {
            dialogs().error(token.message);
        } else {
            // The page is opened with the same token that is stored, so the later status request
            // asks about the check made on that page.
            CheckToken() = *token.value;
            if (browser_) browser_->open(QUrl(client_->checkPageUrl(*token.value)));
        }
        // Runs after a failure too; the default argument is an empty function, hence the test.
        if (done) done();
    });
}

// Refuses at once when there is no token; otherwise proceed runs later, from the answer to the
// status request. A refusal is shown to the clerk but not reported to the caller.
void ServiceActions::guarded(Protected operation, std::function<void()> proceed)
{
    // The token is cleared before the new check starts: if that check then fails, no expired token
    // stays behind and the next attempt is refused without a request.
    auto refuse = [this](const GuardVerdict& v) {
        if (v.clearToken) CheckToken().clear();
        dialogs().message(v.message);
        if (v.newCheck) identityCheck();
    };
    // Without a token there is nothing to ask the service about; GuardDecision does not look at
    // its third argument in this case.
    if (CheckToken().isEmpty()) {
        refuse(GuardDecision(operation, false, false));
        return;
    }
    client_->get_PkiStat(CheckToken(), [operation, proceed, refuse](const Outcome<bool>& checked) {
        // A status request that failed says nothing about the token, so the token is kept and no
        // new check is started.
        if (!checked.ok()) {
            dialogs().error(operation == Protected::ClassList ? ClassListUnreadableMessage()
                                                              : checked.message);
            return;
        }
        const GuardVerdict v = GuardDecision(operation, true, *checked.value);
        if (v.proceed)
            proceed();
        else
            refuse(v);
    });
}

void ServiceActions::listClasses(std::function<void(const QList<ListedClass>&, const QByteArray&)> shown)
{
    // The raw document goes to shown along with the rows because importClass takes both.
    guarded(Protected::ClassList, [this, shown] {
        client_->get_ClassList([shown](const Outcome<ServiceClient::ClassList>& list) {
            if (!list.ok()) {
                dialogs().error(list.message); // "無法連結至網站,請確認網路連線是否正常"
                return;
            }
            shown(ListClasses(list.value->classes, Today()), list.value->document);
        });
    });
}

// The order is question, token, registrant document, import. The empty name given to get_Token
// makes it take the first member of the answer as the token. done runs only once ImportClass has
// run, and then also when its outcome carries an error.
void ServiceActions::importClass(const ListedClass& c, const QByteArray& document,
                                 std::function<void(const ImportOutcome&)> done)
{
    if (c.empty()) {
        dialogs().message(QStringLiteral("尚未選定講習"));
        return;
    }
    if (!ConfirmChoice(ImportQuestion(c), QStringLiteral("是"), QStringLiteral("否"))) return;
    // The token and the registrant document first: nothing is written before both are in hand.
    client_->get_Token(QString(), [this, c, document, done](const Outcome<QString>& token) {
        if (!token.ok()) {
            dialogs().error(token.message);
            return;
        }
        client_->get_StudentDoc(c.classNo, *token.value, [c, document, done](const Outcome<QString>& doc) {
            if (!doc.ok()) {
                dialogs().error(doc.message);
                return;
            }
            const ImportOutcome o = ImportClass(c, ParseRegistrantDoc(*doc.value), document, Now());
            if (o.error.isEmpty())
                dialogs().message(o.message());
            else
                dialogs().error(o.error);
            if (done) done(o);
        });
    });
}

void ServiceActions::downloadRecords(const QString& classNo, const QString& classKey,
                                     std::function<void(const QString&)> step,
                                     std::function<void(const MergeOutcome&)> done)
{
    // Tested before the guard, so an unusable number costs no request; done is not called in this
    // case.
    if (!classNumberTaken(classNo)) return;
    guarded(Protected::RecordDownload, [this, classNo, classKey, step, done] {
        const RecordDownload d = RecordDownloadOf(DataModule::imageFolder(), classNo.trimmed());
        // The extract folder is emptied first: a failed download never merges an earlier file.
        QDir(d.extractDir).removeRecursively();
        // removeRecursively took the extract folder itself away, so it has to be made again before
        // the archive is unpacked into it.
        if (!ForceFolder(d.downloadDir) || !ForceFolder(d.extractDir)) {
            dialogs().error(QStringLiteral("無法建立資料夾：") + d.extractDir);
            return;
        }
        // An earlier archive is removed too, so that the existence test before unpacking speaks
        // for this download. For class number N the archive is img/download/N.zip and the merge
        // reads img/download/N/N.csv.
        QFile::remove(d.zip);
        step(QStringLiteral("刷卡紀錄下載"));
        client_->get_RecordZip(
            classNo.trimmed(), d.zip, [d, classNo, classKey, step, done](const Outcome<QString>& got) {
                if (!got.ok()) {
                    dialogs().error(got.message); // nothing is merged
                    return;
                }
                step(QStringLiteral("解壓下載檔案"));
                if (!QFileInfo::exists(d.zip) ||
                    !UnzipFile(d.downloadDir, QFileInfo(d.zip).fileName(), classNo.trimmed())) {
                    dialogs().message(QStringLiteral(" unzip fail ")); // nothing is merged
                    // The empty outcome has count 0 and no error, so the screen sees an end
                    // without merged records.
                    return done(MergeOutcome());
                }
                step(QStringLiteral("匯入檔案"));
                const MergeOutcome o = MergeRecordFile(d.recordFile, classKey, d.downloadPic, d.classPic);
                // An error does not end the operation here: rows merged before the stop were
                // committed, so the count is still told.
                if (!o.error.isEmpty()) dialogs().error(o.error);
                for (const QString& m : MergeMessages(o))
                    dialogs().message(m);
                done(o);
            });
    });
}

namespace
{
// A class sent before: the clerk sees what changed since, as the package lists it.
void tellChangesSinceSend(const EvidencePaths& paths)
{
    // Without this file there is nothing to tell; the send goes on either way.
    QFile f(PathInside(paths.workFolder, {paths.classNo + kCorrectionsSuffix}));
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return;
    // The byte-order mark would otherwise stand in the first line shown, and the empty part after
    // the last line end would count as a row.
    QStringList lines = QString::fromUtf8(f.readAll())
                            .remove(QChar(0xFEFF))
                            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    constexpr int shown = 20;
    // The first line is not counted as a row. With 26 lines there are 25 rows: 21 lines are kept
    // and the note says 5 more. With 21 lines or fewer all are shown.
    if (lines.size() > shown + 1) {
        const qsizetype more = lines.size() - 1 - shown;
        lines = lines.mid(0, shown + 1);
        lines << QStringLiteral("…另 %1 筆，詳見 ").arg(more) + QDir::toNativeSeparators(f.fileName());
    }
    dialogs().message(lines.join(QLatin1Char('\n')));
}
} // namespace

void ServiceActions::writeCopies(const QList<reports::SpreadsheetCopy>& copies, const Step& step,
                                 const std::function<void()>& finished)
{
    // With no copies finished runs at once, before this function returns.
    if (copies.isEmpty()) return finished();
    step(QStringLiteral("Excel 副本寫入中 0/%1").arg(copies.size()));
    // On a thread of the pool: the screen answers meanwhile, and shows each copy as it is done.
    QPointer<ServiceActions> self(this);
    // The capture copies the list and both functions, because the references end long before the
    // worker does. The worker never touches self; it is tested only in the functions posted to
    // qApp, on the application's thread.
    QThreadPool::globalInstance()->start([self, copies, step, finished] {
        QString error;
        // The first error ends the loop, and the copies after it are not written.
        for (qsizetype i = 0; i < copies.size() && error.isEmpty(); ++i) {
            error = reports::WriteSpreadsheetCopy(copies[i]);
            const QString text = QStringLiteral("Excel 副本寫入中 %1/%2").arg(i + 1).arg(copies.size());
            QMetaObject::invokeMethod(qApp, [self, step, text] {
                if (self) step(text);
            });
        }
        // Posted after the progress texts, so it runs after them. If the object is gone, finished
        // is not called; after a failed copy it still is.
        QMetaObject::invokeMethod(qApp, [self, error, finished] {
            if (!self) return;
            if (!error.isEmpty()) dialogs().error(QStringLiteral("已送件，但 Excel 副本無法寫入：") + error);
            finished();
        });
    });
}

void ServiceActions::sendEvidence(const QString& classNo, const QString& classKey, Step step, Sent sent,
                                  Done done)
{
    // Has to be set before uploadEvidence runs, which reads it to choose the file.
    marker_ = UploadMarker::Send;
    // Refused before it began, as an invalid number is: ended all the same.
    if (!classNumberTaken(classNo)) return done(false);
    guarded(Protected::Send, [this, classNo, classKey, step, sent, done] {
        // Holds done by reference, which is enough because stop is used only while this function
        // runs. The upload callback below outlives it and therefore captures done by value.
        const auto stop = [&done](const QString& error) {
            dialogs().error(error);
            done(false);
        };
        const EvidencePaths paths = EvidencePathsOf(DataModule::imageFolder(), classNo);
        // Where the class stands as its files are made: the seal once the service takes them.
        ClassSealRow point;
        // A database error here ends the send before any report is made.
        try {
            point = SealPointOf(classNo.trimmed());
        } catch (const DbError& e) {
            return stop(e.text());
        }
        // The reports first: a send whose reports could not be made packs nothing. Their spreadsheet
        // copies, which the agency does not take, are written after the upload.
        auto copies = std::make_shared<QList<reports::SpreadsheetCopy>>();
        // An empty text means success. The list of copies is shared because the upload callback
        // still needs it after this function has returned.
        if (const QString error = reports::ProduceEvidenceReports(classKey, {}, nullptr, step, copies.get());
            !error.isEmpty())
            return stop(error);
        step(QStringLiteral("時間戳記檢核"));
        QString error;
        try {
            const QString classStart = QueryScalar(QStringLiteral("select DateStart from Courses where ") +
                                                       ClassKey::coursesCondition(),
                                                   {classKey})
                                           .toString();
            CheckClockLog(classStart, paths.timeErrFile, &error);
            // The manifest is written only when the clock-log check left no error; a database
            // error joins the same path, so one test below covers all three.
            if (error.isEmpty()) error = WriteEvidenceManifest(paths);
        } catch (const DbError& e) {
            error = e.text();
        }
        if (!error.isEmpty()) return stop(error);
        // Told after the checks and before packing, so the clerk sees it only for a send that is
        // going ahead.
        tellChangesSinceSend(paths);
        step(QStringLiteral("資料壓縮中..."));
        if (const QString packed = PackEvidence(paths); !packed.isEmpty()) return stop(packed);
        step(QStringLiteral("資料上傳中..."));
        // The roll-call PDF is empty because the marker is Send. The callback runs when the
        // service has answered, and only an accepted upload seals the class.
        uploadEvidence(classNo, QString(), sent, [this, point, done, copies, step](bool uploaded) {
            if (uploaded) {
                try {
                    SealClass(point);
                } catch (const DbError& e) {
                    // The service already has the file, so a seal that cannot be stored is told
                    // but done still receives true.
                    dialogs().error(QStringLiteral("已送件，但無法記錄送件：") + e.text());
                }
            }
            // done waits until the copies are through and then gets the result of the upload, not
            // of the copies.
            writeCopies(*copies, step, [done, uploaded] { done(uploaded); });
        });
    });
}

void ServiceActions::uploadRecords(const QString& classNo, const QString& classKey, Step step, Sent sent,
                                   Done done)
{
    marker_ = UploadMarker::Records;
    // Refused before it began, as an invalid number is: ended all the same.
    if (!classNumberTaken(classNo)) return done(false);
    guarded(Protected::RecordUpload, [this, classNo, classKey, step, sent, done] {
        const EvidencePaths paths = EvidencePathsOf(DataModule::imageFolder(), classNo);
        step(QStringLiteral("產出簽到退紀錄"));
        // A database error is put into package.error, so it is shown and ends the operation like
        // an error from the package itself.
        RecordPackage package;
        try {
            package = BuildRecordPackage(paths, classKey, appState().StationNo);
        } catch (const DbError& e) {
            package.error = e.text();
        }
        if (package.error.isEmpty())
            dialogs().message(QStringLiteral("匯出檔案") + QDir::toNativeSeparators(package.csvFile) +
                              QStringLiteral(" 資料筆數:") + QString::number(package.count));
        else
            dialogs().error(package.error);
        // No records is not an error: the clerk has been told the count of 0, and nothing is
        // uploaded.
        if (!package.error.isEmpty() || package.count == 0) return done(false);
        step(QStringLiteral("資料上傳中..."));
        uploadEvidence(classNo, QString(), sent, done);
    });
}

void ServiceActions::uploadEvidence(const QString& classNo, const QString& rollCallPdf, Sent sent, Done done)
{
    const QString file =
        UploadFileFor(marker_, EvidencePathsOf(DataModule::imageFolder(), classNo), rollCallPdf);
    client_->post_EvidenceZip(classNo.trimmed(), CheckToken(), file, sent,
                              [done](const Outcome<QString>& got) {
                                  // There are three endings: the service's answer, a failure with
                                  // its text, and a failure with an empty text, which
                                  // post_EvidenceZip uses for some statuses and which stays
                                  // silent. done runs in each.
                                  if (got.ok())
                                      dialogs().message(*got.value);
                                  else if (!got.message.isEmpty())
                                      dialogs().error(got.message);
                                  done(got.ok());
                              });
}

void ServiceActions::uploadLessons(const QString& classKey, const QString& classNo,
                                   std::function<void()> done)
{
    // The lessons are gathered first, so an error in them is told without a request. done runs on
    // every path, unlike in importClass.
    const LessonUpload up = LessonArray(classKey, appState().StationNo);
    if (!up.error.isEmpty()) {
        dialogs().message(up.error);
        if (done) done();
        return;
    }
    // Here the token is read from the member named "token", not from the first one as in
    // importClass.
    client_->get_Token(QStringLiteral("token"), [this, classNo, up, done](const Outcome<QString>& token) {
        if (!token.ok()) {
            dialogs().error(token.message);
            if (done) done();
            return;
        }
        client_->post_Lessons(*token.value, classNo, up.array, [done](const Outcome<QString>& msg) {
            if (msg.ok())
                dialogs().message(LessonUploadAnswer(*msg.value));
            else
                dialogs().error(msg.message);
            if (done) done();
        });
    });
}
