/*
 * Runs the online operations of a class: reading the class list, importing one class, downloading
 * its card records and uploading its lessons. Each operation is a chain of callbacks in which a
 * step starts only in the answer of the step before, so a failed request ends the chain with a
 * dialog. The class list and the record download pass through a gate that needs the shared
 * CheckToken(), which the identity check fills and a refusal may clear. Import and upload fetch a
 * token of their own for each run instead.
 */
#include "ServiceActions.h"
#include "app/DataModule.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Confirm.h"
#include "common/Dialogs.h"
#include "common/Files.h"
#include "schedule/LessonRules.h"

#include <QFile>
#include <QFileInfo>

namespace
{
// Dereferences the pointer without a test, so initAppState() must have set the dialogs before an
// operation of this class reports anything.
Dialogs& dialogs()
{
    return *appState().dialogs;
}

} // namespace

ServiceActions::ServiceActions(ServiceClient* client, Browser* browser, QObject* parent)
    : QObject(parent), client_(client), browser_(browser)
{
}

// Stores the new token before the page opens, so the next guarded operation can ask for its state.
// `done` runs after a failure as well and says nothing about the result.
void ServiceActions::identityCheck(std::function<void()> done)
{
    client_->get_CheckToken([this, done](const Outcome<QString>& token) {
        if (!token.ok()) {
            dialogs().error(token.message);
        } else {
            CheckToken() = *token.value;
            // Without a browser the token is still kept; only the page stays closed.
            if (browser_) browser_->open(QUrl(client_->checkPageUrl(*token.value)));
        }
        if (done) done();
    });
}

// `proceed` runs only after the service has answered and the verdict allows it. On a refusal or a
// failed request it is dropped without a call, so callers must not wait for it.
void ServiceActions::guarded(Protected operation, std::function<void()> proceed)
{
    auto refuse = [this](const GuardVerdict& v) {
        if (v.clearToken) CheckToken().clear();
        dialogs().message(v.message);
        // The new check gets no continuation: the refused operation does not resume by itself, and
        // the user starts it again after the check.
        if (v.newCheck) identityCheck();
    };
    if (CheckToken().isEmpty()) {
        // With no token there is nothing to ask the service about, so the verdict is made locally
        // and no request is sent.
        refuse(GuardDecision(operation, false, false));
        return;
    }
    client_->get_PkiStat(CheckToken(), [operation, proceed, refuse](const Outcome<bool>& checked) {
        if (!checked.ok()) {
            // The class list has its own text for a failed check; the other operations show the
            // message of the request.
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

// `shown` is called on success only. It gets the document beside the list because importClass()
// needs both the chosen class and a document.
void ServiceActions::listClasses(std::function<void(const QList<ListedClass>&, const QByteArray&)> shown)
{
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

void ServiceActions::importClass(const ListedClass& c, const QByteArray& document,
                                 std::function<void(const ImportOutcome&)> done)
{
    if (c.empty()) {
        dialogs().message(QStringLiteral("尚未選定講習"));
        return;
    }
    // Declining ends the import silently, and `done` is not called. The same holds for an empty
    // choice and for both failed requests below.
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
            // From here on `done` runs for a failed import too, so the receiver has to look at the
            // outcome's error.
            if (o.error.isEmpty())
                dialogs().message(o.message());
            else
                dialogs().error(o.error);
            if (done) done(o);
        });
    });
}

// `step` and `done` are called without a test for empty, so both must be given. `done` runs only
// after the merge, not when the gate, the folders or the download stop the operation.
void ServiceActions::downloadRecords(const QString& classNo, const QString& classKey,
                                     std::function<void(const QString&)> step,
                                     std::function<void(const MergeOutcome&)> done)
{
    if (classNo.trimmed().isEmpty()) {
        dialogs().message(QStringLiteral("尚未選定講習"));
        return;
    }
    guarded(Protected::RecordDownload, [this, classNo, classKey, step, done] {
        const RecordDownload d = RecordDownloadOf(DataModule::imageFolder(), classNo.trimmed());
        if (!ForceFolder(d.downloadDir) || !ForceFolder(d.extractDir)) {
            dialogs().error(QStringLiteral("無法建立資料夾：") + d.extractDir);
            return;
        }
        // A zip left from an earlier run would pass the existence test below and be unpacked as if
        // it had just arrived.
        QFile::remove(d.zip);
        step(QStringLiteral("刷卡紀錄下載"));
        client_->get_RecordZip(
            classNo.trimmed(), d.zip, [d, classNo, classKey, step, done](const Outcome<QString>& got) {
                if (!got.ok()) {
                    dialogs().error(got.message); // nothing is merged
                    return;
                }
                if (QFileInfo::exists(d.zip)) {
                    step(QStringLiteral("解壓下載檔案"));
                    if (!UnzipFile(d.downloadDir, QFileInfo(d.zip).fileName(), classNo.trimmed()))
                        dialogs().message(QStringLiteral(" unzip fail "));
                }
                step(QStringLiteral("匯入檔案"));
                const MergeOutcome o = MergeRecordFile(d.recordFile, classKey, d.downloadPic, d.classPic);
                if (!o.error.isEmpty()) dialogs().error(o.error);
                for (const QString& m : MergeMessages(o))
                    dialogs().message(m);
                done(o);
            });
    });
}

// `done` runs on every path here, whether the upload succeeds or fails, so a caller can use it to
// unlock its screen.
void ServiceActions::uploadLessons(const QString& classKey, const QString& classNo,
                                   std::function<void()> done)
{
    // The lessons are collected before a token is requested, so an error in them ends the upload
    // without a request.
    const LessonUpload up = LessonArray(classKey, appState().StationNo);
    if (!up.error.isEmpty()) {
        dialogs().message(up.error);
        if (done) done();
        return;
    }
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
