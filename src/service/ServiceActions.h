#pragma once
// The class editor's and lesson editor's operations with the web service, as the screens run
// them: the identity check, the guard, the class list, the import, the record download and merge,
// the lesson upload. Messages and questions go through the dialogs seam; the screens render the
// waiting state (ServiceClient::busyChanged) and the panels.
#include "CloudImport.h"
#include "Evidence.h"
#include "RecordMerge.h"
#include "ServiceClient.h"
#include "common/Browser.h"

#include "reports/ReportRun.h"

#include <QObject>
#include <QUrl>
#include <functional>

class ServiceActions : public QObject
{
    Q_OBJECT
public:
    ServiceActions(ServiceClient* client, Browser* browser, QObject* parent = nullptr);
    ServiceClient* client() const { return client_; }

    // "【驗自然人憑證】": a check token, then the check page in the browser.
    void identityCheck(std::function<void()> done = {});
    // The guard before a protected operation; `proceed` runs only when the check is valid.
    void guarded(Protected operation, std::function<void()> proceed);

    // "講習與報名人員匯入": the guarded class list. `shown` receives the rows and the document.
    void listClasses(std::function<void(const QList<ListedClass>&, const QByteArray& document)> shown);
    // "下載": the question, the registrant document, the import and its messages.
    void importClass(const ListedClass& c, const QByteArray& document,
                     std::function<void(const ImportOutcome&)> done);
    // "刷卡紀錄下載彙整" for the class number (class key names the photographs); `step` receives the
    // progress texts, `done` the outcome (messages already shown).
    void downloadRecords(const QString& classNo, const QString& classKey,
                         std::function<void(const QString&)> step,
                         std::function<void(const MergeOutcome&)> done);
    // The evidence operations of the function panel. Each sets the upload marker, runs behind the
    // guard, reports its progress texts through `step` and the bytes sent through `sent`, shows the
    // service's answer, and ends with `done` (true when the service took the file); `done` is not
    // called when the guard stops the operation.
    using Step = std::function<void(const QString&)>;
    using Sent = std::function<void(qint64 sent, qint64 total)>;
    using Done = std::function<void(bool uploaded)>;
    // "送件": the four report files, the clock-log check, the manifest, the package, the upload.
    void sendEvidence(const QString& classNo, const QString& classKey, Step step, Sent sent, Done done);
    // "刷卡紀錄上傳彙整": the record package and its upload.
    void uploadRecords(const QString& classNo, const QString& classKey, Step step, Sent sent, Done done);
    // "查核資料上傳": the file of the operation the marker names (for the roll-call upload the sheet's
    // PDF, given) sent with post_EvidenceZip.
    void uploadEvidence(const QString& classNo, const QString& rollCallPdf, Sent sent, Done done);
    UploadMarker marker() const { return marker_; }
    void setMarker(UploadMarker m) { marker_ = m; }

    // "課程上傳" of the lesson editor.
    void uploadLessons(const QString& classKey, const QString& classNo, std::function<void()> done = {});

private:
    // The spreadsheet copies of a send's reports, after its upload, off the screen's thread; each
    // told through `step`, then `finished` (a copy that cannot be written is told, the send stands).
    void writeCopies(const QList<reports::SpreadsheetCopy>& copies, const Step& step,
                     const std::function<void()>& finished);

    ServiceClient* client_;
    Browser* browser_;
    UploadMarker marker_ = UploadMarker::None;
};
