#include "ClassEditor.h"
#include "PeriodDialog.h"
#include "RegistrantEditor.h"
#include "admin/AdminMenu.h"
#include "classes/LessonEditor.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Confirm.h"
#include "common/DatePicker.h"
#include "common/DateText.h"
#include "common/Dialogs.h"
#include "common/FormWidgets.h"
#include "common/IniFile.h"
#include "common/ScreenHelpers.h"
#include "data/DataModule.h"
#include "help/HelpScreen.h"
#include "records/RecordsBrowser.h"
#include "reports/ReportScreen.h"
#include "service/ServiceActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{
// The list's select: the grid's columns and the row id.
const QString kListSelect =
    QStringLiteral("select RID, CourseId, Echelon, Course, DateStart, DateEnd, TimeStart, TimeEnd,"
                   " Place, Charge, Teacher, TotHours from Courses");
const QList<GridColumn> kColumns = {
    {"CourseId", "講習編號"}, {"Echelon", "梯次"},   {"Course", "名稱"},      {"DateStart", "起始日期"},
    {"DateEnd", "結束日期"},  {"TimeStart", "時間"}, {"TimeEnd", "結束時間"}, {"Place", "地點"},
    {"Charge", "主辦單位"},   {"Teacher", "講師"},   {"TotHours", "時數"}};

Dialogs& dialogs()
{
    return *appState().dialogs;
}

} // namespace

ClassEditor::ClassEditor(QWidget* parent)
    : QDialog(parent),
      ctrl_({.rowCount = [this] { return model_->rowCount(); },
             .ridAt = [this](int r) { return model_->item(r, 0)->data(Qt::UserRole).toInt(); },
             .load = LoadClass,
             .newRow = NewClassDefaults,
             .prepare = PrepareClassForSave,
             .save = SaveClass,
             .remove = DeleteClass,
             .show =
                 [this](const ClassRow& row) {
                     if (ctrl_.row() >= 0) grid_->selectRow(ctrl_.row());
                     fillForm(row);
                 },
             .stateChanged = [this] { renderState(); },
             .cancelQuestion = QStringLiteral("資料尚未儲存 確定要取消嗎?"),
             .closeQuestion = QStringLiteral("資料尚未儲存 確定要離開嗎?")})
{
    setObjectName(QStringLiteral("FmSetup"));
    setWindowTitle(QStringLiteral("講習基本資料  版本：") + appState().EditionKind + appState().VersionText);
    setModal(true);

    auto* toolbar = new QHBoxLayout;
    first_ = NamedButton(QStringLiteral("|◀"), "firstButton", this);
    prior_ = NamedButton(QStringLiteral("◀"), "priorButton", this);
    next_ = NamedButton(QStringLiteral("▶"), "nextButton", this);
    last_ = NamedButton(QStringLiteral("▶|"), "lastButton", this);
    editButton_ = NamedButton(QStringLiteral("修改"), "editButton", this);
    deleteButton_ = NamedButton(QStringLiteral("刪除"), "deleteButton", this);
    saveButton_ = NamedButton(QStringLiteral("確認"), "saveButton", this);
    cancelButton_ = NamedButton(QStringLiteral("取消"), "cancelButton", this);
    auto* close = NamedButton(QStringLiteral("  離  開  "), "closeButton", this);
    for (QPushButton* b :
         {first_, prior_, next_, last_, editButton_, deleteButton_, saveButton_, cancelButton_})
        toolbar->addWidget(b);
    toolbar->addStretch();
    auto* admin = NamedButton(QStringLiteral("系統管理"), "adminButton", this);
    connect(admin, &QPushButton::clicked, this, [this] { OpenAdministration(this); });
    toolbar->addWidget(admin);
    auto* help = NamedButton(QStringLiteral("Help"), "helpButton", this);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowHelp(QStringLiteral("課程選定"), tabs_->tabText(tabs_->currentIndex()), this); });
    toolbar->addWidget(help);
    toolbar->addWidget(close);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("pages"));
    auto* listPage = new QWidget;
    auto* singlePage = new QWidget;
    buildListPage(listPage);
    buildSinglePage(singlePage);
    tabs_->addTab(listPage, QStringLiteral("多筆瀏覽查詢"));
    tabs_->addTab(singlePage, QStringLiteral("單筆明細"));
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { HighlightActiveTab(tabs_); });

    waitLabel_ = new QLabel(QStringLiteral("與網站連線中，請稍候…"), this);
    waitLabel_->setObjectName(QStringLiteral("waitLabel"));
    waitLabel_->hide();
    toolbar->insertWidget(toolbar->count() - 1, waitLabel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(tabs_, 1);

    connect(first_, &QPushButton::clicked, this, [this] { ctrl_.first(); });
    connect(prior_, &QPushButton::clicked, this, [this] { ctrl_.prior(); });
    connect(next_, &QPushButton::clicked, this, [this] { ctrl_.next(); });
    connect(last_, &QPushButton::clicked, this, [this] { ctrl_.last(); });
    connect(editButton_, &QPushButton::clicked, this, &ClassEditor::edit);
    connect(deleteButton_, &QPushButton::clicked, this, &ClassEditor::deleteCurrent);
    connect(saveButton_, &QPushButton::clicked, this, &ClassEditor::save);
    connect(cancelButton_, &QPushButton::clicked, this, &ClassEditor::cancel);
    connect(close, &QPushButton::clicked, this, &ClassEditor::reject);
    renderState();
    NameControlsByLabels(this);
}

void ClassEditor::buildListPage(QWidget* page)
{
    qryCourseId_ = NamedLineEdit("qryCourseId", page);
    SetFilterHint(qryCourseId_, QStringLiteral("CourseId"));
    qryCourse_ = NamedLineEdit("qryCourse", page);
    SetFilterHint(qryCourse_, QStringLiteral("Course"));
    qryCharge_ = NamedLineEdit("qryCharge", page);
    SetFilterHint(qryCharge_, QStringLiteral("Charge"));
    qryTeacher_ = NamedLineEdit("qryTeacher", page);
    SetFilterHint(qryTeacher_, QStringLiteral("Teacher"));
    qryDate_ = NamedLineEdit("qryDate", page);
    qryDateFrom_ = NamedLineEdit("qryDateFrom", page);
    qryDateTo_ = NamedLineEdit("qryDateTo", page);
    for (QLineEdit* d : {qryDate_, qryDateFrom_, qryDateTo_}) {
        AttachDatePicker(d);
        connect(d, &QLineEdit::returnPressed, this, &ClassEditor::runQuery);
    }
    // Query boxes are told apart from the class's own fields of the same caption.
    const QList<QPair<QLineEdit*, const char*>> queryNames{
        {qryCourseId_, "查詢講習編號"}, {qryCourse_, "查詢名稱"}, {qryCharge_, "查詢主辦單位"},
        {qryTeacher_, "查詢講師"},      {qryDate_, "查詢日期"},   {qryDateFrom_, "查詢起始日期"},
        {qryDateTo_, "查詢截止日期"}};
    for (const auto& [box, name] : queryNames)
        box->setAccessibleName(QString::fromUtf8(name));
    qryDateFrom_->hide();
    qryDateTo_->hide();
    dateLabel_ = NamedButton(QStringLiteral("日期"), "dateLabel", page);
    dateLabel_->setFlat(true);
    dateLabel_->setAccessibleName(QStringLiteral("日期查詢方式"));
    dateLabel_->setAccessibleDescription(QStringLiteral("日期 / 起迄日期"));
    connect(dateLabel_, &QPushButton::clicked, this, &ClassEditor::toggleDateMode);

    auto* query = NamedButton(QStringLiteral("查詢"), "queryButton", page);
    auto* clear = NamedButton(QStringLiteral("條件清除"), "clearButton", page);
    connect(query, &QPushButton::clicked, this, &ClassEditor::runQuery);
    connect(clear, &QPushButton::clicked, this, &ClassEditor::clearQuery);
    countLabel_ = new QLabel(page);
    countLabel_->setObjectName(QStringLiteral("countLabel"));

    auto* boxes = new QGridLayout;
    boxes->addWidget(new QLabel(QStringLiteral("講習編號"), page), 0, 0);
    boxes->addWidget(qryCourseId_, 0, 1);
    boxes->addWidget(new QLabel(QStringLiteral("名稱"), page), 0, 2);
    boxes->addWidget(qryCourse_, 0, 3, 1, 3);
    boxes->addWidget(dateLabel_, 1, 0);
    auto* dates = new QHBoxLayout;
    dates->addWidget(qryDate_);
    dates->addWidget(qryDateFrom_);
    dates->addWidget(qryDateTo_);
    boxes->addLayout(dates, 1, 1);
    boxes->addWidget(new QLabel(QStringLiteral("主辦單位"), page), 1, 2);
    boxes->addWidget(qryCharge_, 1, 3);
    boxes->addWidget(new QLabel(QStringLiteral("講師"), page), 1, 4);
    boxes->addWidget(qryTeacher_, 1, 5);
    auto* importButton = NamedButton(QStringLiteral("講習與報名人員匯入"), "importButton", page);
    connect(importButton, &QPushButton::clicked, this, &ClassEditor::listServiceClasses);
    auto* actions = new QHBoxLayout;
    actions->addWidget(query);
    actions->addWidget(clear);
    actions->addWidget(importButton);
    actions->addStretch();
    actions->addWidget(countLabel_);

    model_ = new QStandardItemModel(this);
    grid_ = MakeListGrid("classGrid", model_, kColumns, page);
    ConnectListGrid(
        grid_, model_, tabs_, [this] { return ctrl_.current().RID; }, [this](int r) { goToRow(r); });

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(boxes);
    layout->addLayout(actions);
    layout->addWidget(grid_, 1);
    buildClassListPanel(page);
}

void ClassEditor::buildClassListPanel(QWidget* page)
{
    // "網站講習清單資料": in front of the list page, at its top right.
    classListPanel_ = new QFrame(page);
    classListPanel_->setObjectName(QStringLiteral("classListPanel"));
    classListPanel_->setFrameShape(QFrame::Box);
    classListPanel_->setAutoFillBackground(true);
    auto* title = new QLabel(QStringLiteral("網站講習清單資料"), classListPanel_);
    auto* hint = new QLabel(QStringLiteral("選擇講習後點下載"), classListPanel_);
    classListGrid_ = new QTableWidget(0, 5, classListPanel_);
    classListGrid_->setObjectName(QStringLiteral("classListGrid"));
    classListGrid_->setHorizontalHeaderLabels({QStringLiteral("講習編號"), QStringLiteral("講習名稱"),
                                               QStringLiteral("起始日期"), QStringLiteral("結束日期"),
                                               QStringLiteral("時數")});
    classListGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    classListGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    classListGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    classListGrid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    classListGrid_->setAccessibleName(title->text());
    connect(classListGrid_, &QTableWidget::cellDoubleClicked, this, [this] { importSelectedClass(); });
    auto* download = NamedButton(QStringLiteral("下載"), "classListDownload", classListPanel_);
    connect(download, &QPushButton::clicked, this, &ClassEditor::importSelectedClass);
    auto* leave = NamedButton(QStringLiteral("離開"), "classListLeave", classListPanel_);
    connect(leave, &QPushButton::clicked, classListPanel_, &QWidget::hide);
    auto* top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addWidget(hint);
    top->addWidget(download);
    top->addWidget(leave);
    auto* layout = new QVBoxLayout(classListPanel_);
    layout->addLayout(top);
    layout->addWidget(classListGrid_, 1);
    classListPanel_->hide();
}

void ClassEditor::buildSinglePage(QWidget* page)
{
    courseId_ = NamedLineEdit("courseId", page);
    courseIdHint_ = new QLabel(page);
    echelon_ = NamedLineEdit("echelon", page);
    echelon_->setMaxLength(2);
    course_ = NamedLineEdit("course", page);
    course_->setReadOnly(true);
    dateStart_ = NamedLineEdit("dateStart", page);
    dateEnd_ = NamedLineEdit("dateEnd", page);
    DatePickerOptions startOptions;
    startOptions.beforeEdit = [this] { ensureEditing(); };
    AttachDatePicker(dateStart_, startOptions);
    DatePickerOptions endOptions = startOptions;
    // A double click that would end the class before it starts puts the start date instead.
    endOptions.adjustDoubleClick = [this](const QString& date) {
        return date < dateStart_->text() ? dateStart_->text() : date;
    };
    AttachDatePicker(dateEnd_, endOptions);
    periodButton_ = NamedButton(QStringLiteral("期間日期"), "periodButton", page);
    connect(periodButton_, &QPushButton::clicked, this, &ClassEditor::openPeriodSelector);
    timeStart_ = NamedCombo("timeStart", true, page);
    timeEnd_ = NamedCombo("timeEnd", true, page);
    place_ = NamedCombo("place", true, page);
    charge_ = NamedCombo("charge", true, page);
    teacher_ = NamedLineEdit("teacher", page);
    teacherId_ = NamedLineEdit("teacherId", page);
    teacherId_->setMaxLength(10);
    totHours_ = NamedCombo("totHours", false, page);
    for (int i = 0; i <= 9; ++i)
        totHours_->addItem(QString::number(i), QString::number(i));
    cno4_ = NamedCombo("cno4", false, page);
    cno4Name_ = new QLabel(page);
    cno4Name_->setObjectName(QStringLiteral("cno4Name"));
    cno2_ = NamedCombo("cno2", false, page);
    for (const QString& s : {QString(), QStringLiteral("必修"), QStringLiteral("選修")})
        cno2_->addItem(s, s);
    signer_ = NamedCombo("signer", false, page);
    for (const QString& s : {QStringLiteral("內部"), QStringLiteral("外部")})
        signer_->addItem(s, s);
    bookin_ = new QCheckBox(QStringLiteral("需要報名"), page);
    bookin_->setObjectName(QStringLiteral("bookin"));
    content_ = new QPlainTextEdit(page);
    content_->setObjectName(QStringLiteral("courseContent"));
    const QString captions[6] = {QStringLiteral("簽到"), QStringLiteral("簽退"), QStringLiteral("午到"),
                                 QStringLiteral("午退"), QStringLiteral("晚到"), QStringLiteral("晚退")};
    auto* signBox = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        signType_[i] = new QCheckBox(captions[i], page);
        signType_[i]->setObjectName(QStringLiteral("signType%1").arg(i + 1));
        // Only a user's click writes the mask; filling the boxes from a row does not.
        connect(signType_[i], &QCheckBox::clicked, this, &ClassEditor::signTypeClicked);
        signBox->addWidget(signType_[i]);
    }
    signBox->addStretch();
    auto* signNote = new QLabel(QStringLiteral("講習只有1個課程且無課程明細者需選定刷卡種類"), page);

    auto* form = new QGridLayout;
    int r = 0;
    auto row = [&](const QString& label, QWidget* w, int col = 0, int span = 1) {
        form->addWidget(new QLabel(label, page), r, col * 2);
        form->addWidget(w, r, col * 2 + 1, 1, span);
    };
    row(QStringLiteral("講習編號"), courseId_);
    classNoLabel_ = qobject_cast<QLabel*>(form->itemAtPosition(r, 0)->widget());
    classNoLabel_->setObjectName(QStringLiteral("classNoLabel"));
    form->addWidget(courseIdHint_, r, 2);
    row(QStringLiteral("梯次"), echelon_, 2);
    ++r;
    row(QStringLiteral("名稱"), course_, 0, 5);
    ++r;
    row(QStringLiteral("起始日期"), dateStart_);
    row(QStringLiteral("結束日期"), dateEnd_, 1);
    form->addWidget(periodButton_, r, 4);
    ++r;
    row(QStringLiteral("時間"), timeStart_);
    row(QStringLiteral("結束時間"), timeEnd_, 1);
    ++r;
    row(QStringLiteral("地點"), place_);
    row(QStringLiteral("主辦單位"), charge_, 1);
    ++r;
    row(QStringLiteral("講師"), teacher_);
    row(QStringLiteral("講師身分證字號"), teacherId_, 1);
    ++r;
    row(QStringLiteral("核定總時數"), totHours_);
    row(QStringLiteral("對象"), signer_, 1);
    form->addWidget(bookin_, r, 4);
    ++r;
    row(QStringLiteral("課程代號"), cno4_);
    form->addWidget(cno4Name_, r, 2, 1, 2);
    row(QStringLiteral("必選修"), cno2_, 2);
    ++r;
    form->addWidget(new QLabel(QStringLiteral("刷卡種類"), page), r, 0);
    form->addLayout(signBox, r, 1, 1, 5);
    ++r;
    form->addWidget(signNote, r, 1, 1, 5);
    ++r;
    row(QStringLiteral("內容"), content_, 0, 5);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);

    auto* start = NamedButton(QStringLiteral("開始簽到退"), "startButton", page);
    connect(start, &QPushButton::clicked, this, &ClassEditor::startCheckIn);
    auto* lessons = NamedButton(QStringLiteral("課程明細"), "lessonsButton", page);
    connect(lessons, &QPushButton::clicked, this, &ClassEditor::openLessons);
    auto* reports = NamedButton(QStringLiteral("講習課程出勤報表"), "reportsButton", page);
    connect(reports, &QPushButton::clicked, this, &ClassEditor::openReports);
    auto* recordsBrowser = NamedButton(QStringLiteral("刷卡明細資料"), "recordsButton", page);
    connect(recordsBrowser, &QPushButton::clicked, this, &ClassEditor::openRecords);
    auto* registrants = NamedButton(QStringLiteral("學員名單"), "registrantsButton", page);
    connect(registrants, &QPushButton::clicked, this, &ClassEditor::openRegistrants);
    auto* check = NamedButton(QStringLiteral("【驗自然人憑證】"), "identityButton", page);
    connect(check, &QPushButton::clicked, this, &ClassEditor::identityCheck);
    auto* records = NamedButton(QStringLiteral("刷卡紀錄下載彙整"), "recordDownloadButton", page);
    connect(records, &QPushButton::clicked, this, &ClassEditor::downloadRecords);
    auto* recordUpload = NamedButton(QStringLiteral("刷卡紀錄上傳彙整"), "recordUploadButton", page);
    connect(recordUpload, &QPushButton::clicked, this, &ClassEditor::uploadRecords);
    auto* rollCallUpload = NamedButton(QStringLiteral("點名紀錄上傳"), "rollCallUploadButton", page);
    connect(rollCallUpload, &QPushButton::clicked, this, &ClassEditor::uploadRollCall);
    auto* send = NamedButton(QStringLiteral("送件"), "sendButton", page);
    connect(send, &QPushButton::clicked, this, &ClassEditor::sendEvidence);
    markButton_ = NamedButton(QStringLiteral("簽到資料註記到人員基本資料"), "markButton", page);
    connect(markButton_, &QPushButton::clicked, this, &ClassEditor::markPersonnelRecords);
    markButton_->hide();
    uploadBar_ = new QProgressBar(page);
    uploadBar_->setObjectName(QStringLiteral("uploadBar"));
    uploadBar_->hide();
    progressLabel_ = new QLabel(page);
    progressLabel_->setObjectName(QStringLiteral("progressLabel"));
    progressLabel_->setFrameShape(QFrame::Box);
    progressLabel_->setAlignment(Qt::AlignCenter);
    progressLabel_->hide();
    auto* panel = new QVBoxLayout;
    panel->addWidget(start);
    panel->addWidget(lessons);
    panel->addWidget(reports);
    panel->addWidget(recordsBrowser);
    panel->addWidget(registrants);
    panel->addWidget(check);
    panel->addWidget(records);
    panel->addWidget(recordUpload);
    panel->addWidget(rollCallUpload);
    panel->addWidget(send);
    panel->addWidget(markButton_);
    panel->addWidget(progressLabel_);
    panel->addWidget(uploadBar_);
    panel->addStretch();

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(form, 1);
    layout->addLayout(panel);

    // Typing into a field starts editing (and, on an empty list, a new class).
    for (QLineEdit* e : {courseId_, echelon_, course_, dateStart_, dateEnd_, teacher_, teacherId_})
        connect(e, &QLineEdit::textEdited, this, [this] { ensureEditing(); });
    for (QComboBox* c : {timeStart_, timeEnd_, place_, charge_})
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this] { ensureEditing(); });
    for (QComboBox* c : {totHours_, cno4_, cno2_, signer_})
        connect(c, qOverload<int>(&QComboBox::activated), this, [this] { ensureEditing(); });
    connect(cno4_, &QComboBox::currentIndexChanged, this, [this] {
        const QString name = cno4_->currentText().section(QLatin1Char(' '), 1);
        cno4Name_->setText(name);
    });
    connect(bookin_, &QCheckBox::clicked, this, [this] { ensureEditing(); });
    connect(content_, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_) ensureEditing();
    });
    for (QLineEdit* d : {dateStart_, dateEnd_})
        connect(d, &QLineEdit::editingFinished, this, &ClassEditor::checkPeriodLength);
    timeStart_->lineEdit()->installEventFilter(this);
    timeEnd_->lineEdit()->installEventFilter(this);
}

bool ClassEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut &&
        (watched == timeStart_->lineEdit() || watched == timeEnd_->lineEdit())) {
        auto* box = static_cast<QLineEdit*>(watched);
        const QString m = TimeBoxMessage(box->text());
        if (!m.isEmpty()) {
            dialogs().message(m);
            box->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool ClassEditor::activate()
{
    setWindowTitle(QStringLiteral("講習基本資料  版本：") + appState().EditionKind + appState().VersionText);
    RestoreWindowGeometry(this, 0, 0, 980, 710);
    const int length = appState().ClassNoLength;
    courseId_->setMaxLength(length);
    courseIdHint_->setText(QStringLiteral("(") + QString::number(length) + QStringLiteral("位文數字)"));
    tabs_->setCurrentIndex(0);
    HighlightActiveTab(tabs_);
    qryDate_->setText(FormatDateText(QString(), Today()));

    const bool server = TextToBool(
        ReadIni(QStringLiteral("Base"), QStringLiteral("useNetDB"), QString(), QStringLiteral("False")));
    const QString folder = ReadIni(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath"), QString(),
                                   DataModule::defaultDataFolder());
    if (!server && (folder.trimmed().isEmpty() ||
                    !QFileInfo::exists(QDir(folder).filePath(appState().DatabaseFileName)))) {
        dialogs().message(QStringLiteral("資料庫位置尚未設定"));
        return false;
    }
    if (!Con1().isOpen()) {
        const DataModule::OpenOutcome o = DataModule::openWorkingDatabase();
        if (!o.errors.isEmpty()) dialogs().error(o.errors.join(QStringLiteral("\n\n")));
        if (!o.opened) return false;
    }
    cno4_->clear();
    cno4_->addItem(QString(), QString());
    for (const auto& [code, name] : SubjectCodes())
        cno4_->addItem(code + QLatin1Char(' ') + name, code);
    reloadDropDowns();
    markButton_->setVisible(TextToBool(
        ReadIni(QStringLiteral("系統擴充"), QStringLiteral("系統擴充"), QString(), QStringLiteral("False"))));
    // The service's address is read again at every activation.
    delete service_;
    auto* client = new ServiceClient(ServiceClient::settingsFromFiles());
    service_ = new ServiceActions(client, appState().browser, this);
    client->setParent(service_);
    connect(client, &ServiceClient::busyChanged, this, &ClassEditor::setWaiting);
    runQuery();
    return true;
}

void ClassEditor::setWaiting(bool waiting)
{
    // The screen stays painted and says it waits; nothing else can be started meanwhile.
    waitLabel_->setVisible(waiting);
    tabs_->setEnabled(!waiting);
    for (QPushButton* b :
         {first_, prior_, next_, last_, editButton_, deleteButton_, saveButton_, cancelButton_})
        b->setEnabled(!waiting && b->isEnabled());
    if (!waiting) renderState();
}

void ClassEditor::identityCheck()
{
    if (service_) service_->identityCheck();
}

void ClassEditor::listServiceClasses()
{
    if (!service_) return;
    service_->listClasses([this](const QList<ListedClass>& rows, const QByteArray& document) {
        listed_ = rows;
        listDocument_ = document;
        classListGrid_->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const ListedClass& c = rows[r];
            const QString cells[5] = {c.classNo, c.name, c.dateStart, c.dateEnd, c.hours};
            for (int k = 0; k < 5; ++k)
                classListGrid_->setItem(r, k, new QTableWidgetItem(cells[k]));
        }
        if (!rows.isEmpty())
            classListGrid_->selectRow(0); // before any choice the first class counts as chosen
        QWidget* page = classListPanel_->parentWidget();
        classListPanel_->setGeometry(page->width() / 3, 0, page->width() - page->width() / 3,
                                     page->height() * 2 / 3);
        classListPanel_->show();
        classListPanel_->raise();
    });
}

void ClassEditor::importSelectedClass()
{
    if (!service_ || listed_.isEmpty()) return;
    const int row = classListGrid_->currentRow() < 0 ? 0 : classListGrid_->currentRow();
    service_->importClass(listed_.value(row), listDocument_, {});
}

void ClassEditor::downloadRecords()
{
    if (!service_) return;
    const QString classNo = courseId_->text().trimmed();
    const QString classKey = appState().CurrentClassKey;
    service_->downloadRecords(
        classNo, classKey,
        [this](const QString& step) {
            progressLabel_->setText(step);
            progressLabel_->show();
        },
        [this](const MergeOutcome&) { progressLabel_->hide(); });
    if (!service_->client()->busy()) progressLabel_->hide(); // refused before anything was asked
}

namespace
{
// The class editor shows each step of a long operation at once.
void ShowNow()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

std::function<void(const QString&)> ClassEditor::stepShown()
{
    return [this](const QString& step) {
        progressLabel_->setText(step);
        progressLabel_->show();
        ShowNow();
    };
}

std::function<void(qint64, qint64)> ClassEditor::sentShown()
{
    return [this](qint64 sent, qint64 total) {
        uploadBar_->show();
        uploadBar_->setMaximum(100);
        uploadBar_->setValue(static_cast<int>(total > 0 ? sent * 100 / total : 0));
        classNoLabel_->setText(UploadProgressText(sent, total));
    };
}

std::function<void(bool)> ClassEditor::doneShown()
{
    return [this](bool) {
        progressLabel_->hide();
        uploadBar_->hide();
        classNoLabel_->setText(QStringLiteral("講習編號"));
    };
}

// The class of the form for an upload, its edit saved first; empty when there is none to take.
QString ClassEditor::uploadClassKey()
{
    if (ctrl_.editing() && !save()) return {};
    return ClassKeyOf(courseId_->text(), echelon_->text());
}

void ClassEditor::sendEvidence()
{
    if (!service_ || (ctrl_.editing() && !save())) return;
    const QString classKey = uploadClassKey();
    if (!courseId_->text().trimmed().isEmpty()) appState().CurrentClassKey = classKey;
    service_->sendEvidence(courseId_->text().trimmed(), classKey, stepShown(), sentShown(), doneShown());
}

void ClassEditor::uploadRecords()
{
    if (!service_ || (ctrl_.editing() && !save())) return;
    const QString classKey = uploadClassKey();
    service_->uploadRecords(courseId_->text().trimmed(), classKey, stepShown(), sentShown(), doneShown());
}

void ClassEditor::uploadRollCall()
{
    if (!service_) return;
    service_->setMarker(UploadMarker::RollCall);
    service_->guarded(Protected::RollCallUpload, [this] {
        const QString classNo = courseId_->text().trimmed();
        if (classNo.isEmpty() || echelon_->text().trimmed().isEmpty()) return;
        const QString classKey = uploadClassKey();
        if (classKey.isEmpty()) return;
        appState().CurrentClassKey = classKey;
        QString pdf;
        {
            ReportScreen screen(classKey, QStringLiteral("_點名"), this);
            if (!screen.activate() || !screen.BitBtn9Click()) return;
            pdf = screen.sheetPdfFile();
        }
        stepShown()(QStringLiteral("資料上傳中..."));
        service_->uploadEvidence(classNo, pdf, sentShown(), doneShown());
    });
}

void ClassEditor::markPersonnelRecords()
{
    const QString courseId = courseId_->text().trimmed();
    if (courseId.isEmpty()) {
        dialogs().message(QStringLiteral("尚未選定講習"));
        return;
    }
    try {
        const int marked = MarkPersonnelRecords(courseId);
        dialogs().message(QStringLiteral("已註記人員基本資料 ") + QString::number(marked) +
                          QStringLiteral(" 筆"));
    } catch (const DbError& e) {
        dialogs().error(e.text());
    }
}

void ClassEditor::reloadDropDowns()
{
    RefillCombo(place_, DistinctPlaces());
    RefillCombo(charge_, DistinctCharges());
    RefillCombo(timeStart_, DistinctTimes(QStringLiteral("TimeStart"), Today()));
    RefillCombo(timeEnd_, DistinctTimes(QStringLiteral("TimeEnd"), Today()));
}

void ClassEditor::toggleDateMode()
{
    const bool range = qryDate_->isVisible() || !qryDateFrom_->isVisible();
    dateLabel_->setText(range ? QStringLiteral("起迄日期") : QStringLiteral("日期"));
    qryDate_->setVisible(!range);
    qryDateFrom_->setVisible(range);
    qryDateTo_->setVisible(range);
    if (range)
        qryDate_->clear();
    else
        qryDateFrom_->clear(), qryDateTo_->clear();
}

void ClassEditor::runQuery()
{
    const QString base = kListSelect;
    SqlText q;
    try {
        q = ClassListQuery(BuildWhere(this, base), base, qryDate_->text(), qryDateFrom_->text(),
                           qryDateTo_->text());
    } catch (const ConvertError&) {
        dialogs().message(QStringLiteral("請輸入正確日期"));
        return;
    }
    const QList<QSqlRecord> rows = QueryRows(q.text, q.params);
    model_->removeRows(0, model_->rowCount());
    grid_->setProperty("sortText", QVariant());
    for (const QSqlRecord& r : rows)
        model_->appendRow(listItems(r));
    countLabel_->setText(QStringLiteral("總筆數:") + QString::number(rows.size()) + QStringLiteral("     "));
    goToRow(0);
}

QList<QStandardItem*> ClassEditor::listItems(const QSqlRecord& r) const
{
    QList<QStandardItem*> items;
    for (const GridColumn& c : kColumns)
        items << new QStandardItem(r.value(QString::fromLatin1(c.field)).toString());
    items[0]->setData(r.value(QStringLiteral("RID")).toInt(), Qt::UserRole);
    return items;
}

void ClassEditor::showSaved(int rid)
{
    // The saved class stays the current row, also when the last query would not list it.
    int r = ctrl_.findRow(rid);
    if (r < 0) {
        const QList<QSqlRecord> rows = QueryRows(kListSelect + QStringLiteral(" where RID = ?"), {rid});
        if (rows.isEmpty()) return;
        model_->insertRow(0, listItems(rows.first()));
        r = 0;
    }
    goToRow(r);
}

void ClassEditor::clearQuery()
{
    ClearFilterBoxes(this);
    qryDate_->clear();
    qryDateFrom_->clear();
    qryDateTo_->clear();
}

int ClassEditor::rowCount() const
{
    return model_->rowCount();
}

void ClassEditor::goToRow(int row)
{
    ctrl_.goTo(row); // a row being edited is saved or cancelled first
}

void ClassEditor::updateScrollState()
{
    const ClassRow& current = ctrl_.current();
    periodButton_->setVisible(PeriodSelectorAvailable(dateStart_->text(), dateEnd_->text()));
    if (!current.CourseId.trimmed().isEmpty() && !current.Echelon.trimmed().isEmpty())
        appState().CurrentClassKey = current.classKey();
    const bool locked = current.RID != 0 && ClassKeyLocked(current.classKey());
    courseId_->setReadOnly(locked);
    echelon_->setReadOnly(locked);
    first_->setEnabled(ctrl_.canMoveBack());
    prior_->setEnabled(ctrl_.canMoveBack());
    next_->setEnabled(ctrl_.canMoveOn());
    last_->setEnabled(ctrl_.canMoveOn());
}

void ClassEditor::fillForm(const ClassRow& c)
{
    loading_ = true;
    courseId_->setText(c.CourseId);
    echelon_->setText(c.Echelon);
    course_->setText(c.Course);
    // Classes come from the service with their names; a class made here is named here.
    course_->setReadOnly(c.RID != 0 && ClassWasImported(c.classKey()));
    dateStart_->setText(c.DateStart);
    dateEnd_->setText(c.DateEnd);
    timeStart_->setEditText(c.TimeStart);
    timeEnd_->setEditText(c.TimeEnd);
    place_->setEditText(c.Place);
    charge_->setEditText(c.Charge);
    teacher_->setText(c.Teacher);
    teacherId_->setText(c.TeacherId);
    SetComboValue(totHours_, c.TotHours);
    SetComboValue(cno4_, c.CNo4);
    SetComboValue(cno2_, c.CNo2);
    SetComboValue(signer_, c.Signer);
    bookin_->setChecked(c.Bookin.toBool());
    const QString mask = c.SignType.trimmed();
    for (int i = 0; i < 6; ++i)
        signType_[i]->setChecked(i < mask.size() && mask.at(i) == QLatin1Char('1'));
    content_->setPlainText(c.CourseContent);
    loading_ = false;
}

ClassRow ClassEditor::readForm() const
{
    ClassRow c = ctrl_.current();
    c.CourseId = courseId_->text();
    c.Echelon = echelon_->text();
    if (!course_->isReadOnly()) c.Course = course_->text().trimmed();
    c.DateStart = dateStart_->text().trimmed();
    c.DateEnd = dateEnd_->text().trimmed();
    c.TimeStart = timeStart_->currentText().trimmed();
    c.TimeEnd = timeEnd_->currentText().trimmed();
    c.Place = place_->currentText();
    c.Charge = charge_->currentText();
    c.Teacher = teacher_->text();
    c.TeacherId = teacherId_->text().trimmed();
    c.TotHours = ComboValue(totHours_);
    c.CNo4 = ComboValue(cno4_);
    c.CNo2 = ComboValue(cno2_);
    c.Signer = ComboValue(signer_);
    c.Bookin = bookin_->isChecked();
    c.CourseContent = content_->toPlainText();
    return c;
}

void ClassEditor::renderState()
{
    const bool on = ctrl_.editing();
    editButton_->setEnabled(!on);
    deleteButton_->setEnabled(!on);
    saveButton_->setEnabled(on);
    cancelButton_->setEnabled(on);
    grid_->setEnabled(!on);
    updateScrollState();
}

void ClassEditor::ensureEditing()
{
    if (loading_ || ctrl_.editing()) return;
    // Editing on an empty list starts a new class with the defaults.
    ctrl_.beginEdit();
    if (ctrl_.state() == RecordEditor<ClassRow>::State::Insert) tabs_->setCurrentIndex(1);
}

void ClassEditor::edit()
{
    ensureEditing();
    tabs_->setCurrentIndex(1);
}

void ClassEditor::signTypeClicked()
{
    QString mask;
    for (QCheckBox* b : signType_)
        mask += b->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    const bool wasNew = !ctrl_.editing() && ctrl_.current().RID == 0;
    ensureEditing();
    if (wasNew) {
        // The new row's defaults were just filled in: the user's tick still stands.
        loading_ = true;
        for (int i = 0; i < 6; ++i)
            signType_[i]->setChecked(mask.at(i) == QLatin1Char('1'));
        loading_ = false;
    }
    ctrl_.buffer().SignType = mask;
}

bool ClassEditor::save()
{
    if (!ctrl_.editing()) return true;
    if (!ctrl_.save(readForm())) return false; // the row stays in edit mode
    const int rid = ctrl_.current().RID;
    runQuery();
    showSaved(rid);
    reloadDropDowns();
    return true;
}

void ClassEditor::cancel()
{
    ctrl_.cancel();
}

void ClassEditor::deleteCurrent()
{
    if (!ctrl_.removeCurrent(QStringLiteral("科目名稱：") + ctrl_.current().Course)) return;
    const int keep = ctrl_.row();
    runQuery();
    goToRow(keep);
}

void ClassEditor::reject()
{
    if (!ctrl_.confirmClose()) return;
    SaveWindowGeometry(this);
    QDialog::reject();
}

void ClassEditor::checkPeriodLength()
{
    periodButton_->setVisible(PeriodSelectorAvailable(dateStart_->text(), dateEnd_->text()));
    const QString m = PeriodLengthMessage(dateStart_->text(), dateEnd_->text());
    if (!m.isEmpty()) dialogs().message(m);
}

void ClassEditor::openPeriodSelector()
{
    const ClassRow row = readForm();
    PeriodDialog dialog(PeriodDays(row.DateStart, row.DateEnd, row.DateBet), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString bet = DateBetOf(dialog.days());
    if (bet.trimmed() == ctrl_.current().DateBet.trimmed()) return;
    ensureEditing();
    ctrl_.buffer().DateBet = bet;
}

void ClassEditor::startCheckIn()
{
    if (ctrl_.editing() && !save()) return;
    const StartOutcome o = StartCheckIn(readForm(), Today());
    if (!o.started) {
        dialogs().message(o.message);
        return;
    }
    emit classStarted(appState().CurrentClassKey);
    SaveWindowGeometry(this);
    accept();
}

bool ClassEditor::takeSelectedClass()
{
    if (courseId_->text().trimmed().isEmpty() || echelon_->text().trimmed().isEmpty()) {
        dialogs().message(QStringLiteral("尚未選定課程"));
        return false;
    }
    if (ctrl_.editing() && !save()) return false;
    appState().CurrentClassKey = ClassKeyOf(courseId_->text(), echelon_->text());
    return true;
}

void ClassEditor::openReports()
{
    if (!takeSelectedClass()) return;
    ReportScreen screen(appState().CurrentClassKey, QString(), this);
    if (screen.activate()) screen.exec();
}

void ClassEditor::openRegistrants()
{
    if (!takeSelectedClass()) return;
    RegistrantEditor editor(this);
    editor.activate();
    editor.exec();
}

void ClassEditor::openRecords()
{
    if (!takeSelectedClass()) return;
    RecordsBrowser browser(courseId_->text(), this);
    browser.activate();
    browser.exec();
}

void ClassEditor::openLessons()
{
    if (!takeSelectedClass()) return;
    LessonEditor lessons(this);
    lessons.activate(appState().CurrentClassKey);
    lessons.exec();
    const int rid = ctrl_.current().RID;
    runQuery();
    showSaved(rid);
}
