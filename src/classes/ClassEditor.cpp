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

const QList<GridColumn>& ClassEditor::listColumns()
{
    return kColumns;
}

ClassEditor::ClassEditor(QWidget* parent)
    : QDialog(parent),
      ctrl_({.rowCount = [this] { return model_->rowCount(); },
             .ridAt = [this](int r) { return model_->item(r, 0)->data(Qt::UserRole).toInt(); },
             .load = LoadClass,
             .newRow = NewClassDefaults,
             .prepare = PrepareClassForSave,
             .save =
                 [this](ClassRow& r) {
                     SaveClass(r);
                     classKey_ = r.classKey();
                 },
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

    if (!DataModule::WorkingDatabaseLocated()) {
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
        classKey_ = current.classKey();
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
    emit classStarted(o.classKey);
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
    classKey_ = ClassKeyOf(courseId_->text(), echelon_->text());
    return true;
}

void ClassEditor::openReports()
{
    if (!takeSelectedClass()) return;
    ReportScreen screen(classKey_, QString(), this);
    if (screen.activate()) screen.exec();
}

void ClassEditor::openRegistrants()
{
    if (!takeSelectedClass()) return;
    RegistrantEditor editor(classKey_, this);
    editor.activate();
    editor.exec();
}

void ClassEditor::openRecords()
{
    if (!takeSelectedClass()) return;
    RecordsBrowser browser(courseId_->text(), classKey_, this);
    browser.activate();
    browser.exec();
}

void ClassEditor::openLessons()
{
    if (!takeSelectedClass()) return;
    LessonEditor lessons(this);
    lessons.activate(classKey_);
    lessons.exec();
    const int rid = ctrl_.current().RID;
    runQuery();
    showSaved(rid);
}
