/*
 * Runs the modal screen on which a class is found, edited and opened for check-in, with a list
 * page for the query's result and a form page for one class. ctrl_ owns the current row and the
 * edit state; it reaches the database, the grid and the form through the callbacks handed to it in
 * the constructor. The list comes from lastList_, the last query built from the boxes, so it can
 * be read again without parsing them anew. activate() has to succeed before the screen is used,
 * since it opens the database, fills the drop-downs and makes service_. classKey_ carries the
 * chosen class to the screens opened from here.
 */
#include "ClassEditor.h"
#include "ClassServiceParts.h"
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
#include "common/FormBinding.h"
#include "common/FormWidgets.h"
#include "common/IniFile.h"
#include "common/RecordScreen.h"
#include "common/ScreenHelpers.h"
#include "data/DataModule.h"
#include "help/HelpScreen.h"
#include "records/RecordsBrowser.h"
#include "records/ReviewWall.h"
#include "reports/BoardWindow.h"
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
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{
// The list grid's columns.
const QList<RowTableModel::Column> kColumns = {{QStringLiteral("CourseId"), QStringLiteral("講習編號")},
                                               {QStringLiteral("Echelon"), QStringLiteral("梯次")},
                                               {QStringLiteral("Course"), QStringLiteral("名稱")},
                                               {QStringLiteral("DateStart"), QStringLiteral("起始日期")},
                                               {QStringLiteral("DateEnd"), QStringLiteral("結束日期")},
                                               {QStringLiteral("TimeStart"), QStringLiteral("時間")},
                                               {QStringLiteral("TimeEnd"), QStringLiteral("結束時間")},
                                               {QStringLiteral("Place"), QStringLiteral("地點")},
                                               {QStringLiteral("Charge"), QStringLiteral("主辦單位")},
                                               {QStringLiteral("Teacher"), QStringLiteral("講師")},
                                               {QStringLiteral("TotHours"), QStringLiteral("時數")}};

// Takes the field names from kColumns in column order, so the cells read for one row or for the
// whole list line up with the grid's headings.
QStringList listFields()
{
    QStringList out;
    for (const RowTableModel::Column& c : kColumns)
        out << c.field;
    return out;
}

// Precondition: initAppState was given a dialogs object, as at the start of the station; the
// command-line tasks pass none.
Dialogs& dialogs()
{
    return *appState().dialogs;
}

} // namespace

// ctrl_ is built before the grid and the model exist. Its callbacks capture this and look the
// members up when called, so nothing may move or edit through ctrl_ until the body has taken them
// from frame_.
ClassEditor::ClassEditor(QWidget* parent)
    : QDialog(parent), ctrl_({.rowCount = [this] { return model_->rowCount(); },
                              .ridAt = [this](int r) { return model_->rid(r); },
                              .load = LoadClass,
                              .newRow = NewClassDefaults,
                              .prepare = PrepareClassForSave,
                              .save =
                                  [this](ClassRow& r) {
                                      // The key is taken after SaveClass returns, so a save that
                                      // throws leaves classKey_ as it was.
                                      SaveClass(r);
                                      classKey_ = r.classKey();
                                  },
                              .remove = DeleteClass,
                              .show =
                                  [this](const ClassRow& row) {
                                      // An index below 0 has no line in the grid; the selection is
                                      // then left alone and only the form is filled.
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

    frame_ = std::make_unique<RecordScreen>(
        this,
        RecordScreen::Layout{
            .moveTexts = {QStringLiteral("|◀"), QStringLiteral("◀"), QStringLiteral("▶"),
                          QStringLiteral("▶|")},
            .edits = {{QStringLiteral("修改"), "editButton", [this] { edit(); }},
                      {QStringLiteral("刪除"), "deleteButton", [this] { deleteCurrent(); }},
                      {QStringLiteral("確認"), "saveButton", [this] { save(); }},
                      {QStringLiteral("取消"), "cancelButton", [this] { cancel(); }}},
            .closeText = QStringLiteral("  離  開  "),
            .help = [this](const QString& page) { ShowHelp(QStringLiteral("課程選定"), page, this); },
            .listTab = QStringLiteral("多筆瀏覽查詢"),
            .singleTab = QStringLiteral("單筆明細"),
            .gridName = "classGrid",
            .columns = kColumns},
        RecordScreen::movesOf(ctrl_));
    tabs_ = frame_->pages();
    grid_ = frame_->grid();
    model_ = frame_->model();
    // The buttons are looked up by the names given in the layout above, so a name has to be
    // changed in both places.
    editButton_ = frame_->button("editButton");
    deleteButton_ = frame_->button("deleteButton");
    saveButton_ = frame_->button("saveButton");
    cancelButton_ = frame_->button("cancelButton");
    // Sorting gives rows new numbers, so the current class is identified by its RID.
    frame_->sortInMemory([this] { return ctrl_.current().RID; });
    // Both pages have to be built before progress_ and renderState(), which use the widgets on
    // them.
    buildListPage(frame_->listPage());
    buildSinglePage(frame_->singlePage());
    progress_ = std::make_unique<ServiceProgress>(progressLabel_, uploadBar_, classNoLabel_);

    auto* admin = NamedButton(QStringLiteral("系統管理"), "adminButton", this);
    connect(admin, &QPushButton::clicked, this, [this] { OpenAdministration(this); });
    frame_->addTool(admin, RecordScreen::Side::BeforeHelp);
    waitLabel_ = new QLabel(QStringLiteral("與網站連線中，請稍候…"), this);
    waitLabel_->setObjectName(QStringLiteral("waitLabel"));
    waitLabel_->hide();
    frame_->addTool(waitLabel_, RecordScreen::Side::BeforeHelp);
    renderState();
    frame_->finish();
    // Classes added, changed or removed (at this desk or another) show in the list.
    FollowListChanges(this, QStringLiteral("Courses"), ctrl_, {}, [this] { showList(); });
}

// Defined here, where RecordScreen and ServiceProgress are complete types, as their unique_ptr
// needs to delete them.
ClassEditor::~ClassEditor() = default;

// Checks the two time boxes as the focus leaves them. A text that TimeBoxMessage objects to is
// reported, the focus is put back and the event ends here; anything else goes on to QDialog. The
// cast holds because watched has just been compared with the two line edits.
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

// Returns false when the database has no location or could not be opened; the caller should then
// not show the screen. The drop-downs and the first query read the database, so they come after it
// is open.
bool ClassEditor::activate()
{
    setWindowTitle(QStringLiteral("講習基本資料  版本：") + appState().EditionKind + appState().VersionText);
    RestoreWindowGeometry(this, 0, 0, 980, 710);
    const int length = appState().ClassNoLength;
    courseId_->setMaxLength(length);
    courseIdHint_->setText(QStringLiteral("(") + QString::number(length) + QStringLiteral("位文數字)"));
    tabs_->setCurrentIndex(0);
    HighlightActiveTab(tabs_);
    // The query at the end of this method reads this box, so the screen starts with the classes of
    // today.
    qryDate_->setText(FormatDateText(QString(), Today()));

    if (!DataModule::WorkingDatabaseLocated()) {
        dialogs().message(QStringLiteral("資料庫位置尚未設定"));
        return false;
    }
    if (!Con1().isOpen()) {
        const DataModule::OpenOutcome o = DataModule::openWorkingDatabase();
        // Errors are shown even when the database did open; only o.opened decides whether the
        // screen goes on.
        if (!o.errors.isEmpty()) dialogs().error(o.errors.join(QStringLiteral("\n\n")));
        if (!o.opened) return false;
    }
    // The empty first entry stands for no subject. A code A1 named Law would show as "A1 Law" and
    // carry A1 as the item's data.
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
    // With service_ as its parent the client is deleted along with it, so the delete at the next
    // activation clears both and ends the busyChanged connection too.
    client->setParent(service_);
    connect(client, &ServiceClient::busyChanged, this, &ClassEditor::setWaiting);
    runQuery();
    return true;
}

// The choices are read from the stored classes, which is why save() calls this again: a place or
// organiser typed for the first time is then offered.
void ClassEditor::reloadDropDowns()
{
    RefillCombo(place_, DistinctPlaces());
    RefillCombo(charge_, DistinctCharges());
    RefillCombo(timeStart_, DistinctTimes(QStringLiteral("TimeStart"), Today()));
    RefillCombo(timeEnd_, DistinctTimes(QStringLiteral("TimeEnd"), Today()));
}

void ClassEditor::toggleDateMode()
{
    // isVisible() is also false while the window itself is hidden, so a call made then always
    // gives the range.
    const bool range = qryDate_->isVisible() || !qryDateFrom_->isVisible();
    dateLabel_->setText(range ? QStringLiteral("起迄日期") : QStringLiteral("日期"));
    qryDate_->setVisible(!range);
    qryDateFrom_->setVisible(range);
    qryDateTo_->setVisible(range);
    // runQuery passes all three date boxes, so those being hidden are emptied; otherwise a date
    // nobody sees would still count.
    if (range)
        qryDate_->clear();
    else
        qryDateFrom_->clear(), qryDateTo_->clear();
}

// Builds a new query from the boxes and goes to the first row. When a date cannot be converted the
// exception comes before the assignment, so lastList_ and the rows on the screen stay as they
// were.
void ClassEditor::runQuery()
{
    const QString base = ClassListSelect();
    try {
        lastList_ = ClassListQuery(BuildWhere(this, base), base, qryDate_->text(), qryDateFrom_->text(),
                                   qryDateTo_->text());
    } catch (const ConvertError&) {
        dialogs().message(QStringLiteral("請輸入正確日期"));
        return;
    }
    showList();
    goToRow(0);
}

// Reads lastList_ again without touching its conditions, both after a query and when classes
// change at any desk. An empty text means that no query has been built yet.
void ClassEditor::showList()
{
    if (lastList_.text.isEmpty()) return;
    GridRows rows;
    try {
        rows = ClassListRows(lastList_, listFields());
    } catch (const DbError& e) {
        // The model has not been touched at this point, so the former rows stay in the grid.
        dialogs().failure(e);
        return;
    }
    grid_->setProperty("sortText", QVariant());
    // The count has to be read before the next statement moves rows.rids into the model.
    countLabel_->setText(QStringLiteral("總筆數:") + QString::number(rows.rids.size()) +
                         QStringLiteral("     "));
    model_->setRows(std::move(rows.rows), std::move(rows.rids));
}

void ClassEditor::showSaved(int rid)
{
    // The saved class stays the current row, also when the last query would not list it.
    int r = ctrl_.findRow(rid);
    if (r < 0) {
        // The class is read by itself, in the same columns. If it is gone by now, the current row
        // stays where the query left it.
        const GridRows one = ClassListRow(rid, listFields());
        if (one.rids.isEmpty()) return;
        model_->prependRow(one.rows.first(), rid);
        r = 0;
    }
    goToRow(r);
}

// Only empties the boxes; the list changes at the next runQuery().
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

// Brings what depends on the current row up to date: the period button, classKey_, the lock on the
// key boxes and the move buttons.
void ClassEditor::updateScrollState()
{
    const ClassRow& current = ctrl_.current();
    periodButton_->setVisible(PeriodSelectorAvailable(dateStart_->text(), dateEnd_->text()));
    // A row without number or echelon, such as a new class, has no usable key, so classKey_ keeps
    // the last complete one.
    if (!current.CourseId.trimmed().isEmpty() && !current.Echelon.trimmed().isEmpty())
        classKey_ = current.classKey();
    // RID 0 is a class not stored yet, whose key may still be typed freely.
    const bool locked = current.RID != 0 && ClassKeyLocked(current.classKey());
    courseId_->setReadOnly(locked);
    echelon_->setReadOnly(locked);
    frame_->setMovesEnabled(ctrl_.canMoveBack(), ctrl_.canMoveOn());
}

void ClassEditor::fillForm(const ClassRow& c)
{
    // While loading_ is set ensureEditing() returns at once, so filling the boxes does not count
    // as an edit by the user.
    loading_ = true;
    form_->fill(c, ctrl_.state() == RecordEditor<ClassRow>::State::Insert);
    // Classes come from the service with their names; a class made here is named here.
    course_->setReadOnly(c.RID != 0 && ClassWasImported(c.classKey()));
    bookin_->setChecked(c.Bookin.toBool());
    // Each position of the mask belongs to one box and '1' ticks it. A short mask leaves the rest
    // unticked: "101" ticks the first and third box and clears the other four.
    const QString mask = c.SignType.trimmed();
    for (int i = 0; i < 6; ++i)
        signType_[i]->setChecked(i < mask.size() && mask.at(i) == QLatin1Char('1'));
    content_->setPlainText(c.CourseContent);
    loading_ = false;
}

// Starts from the controller's current row, so fields without a box keep their values. Returns the
// reason for a refusal, or an empty text when the form is accepted.
QString ClassEditor::readForm(ClassRow& c, bool check) const
{
    c = ctrl_.current();
    const QString course = c.Course;
    const QString refused = form_->read(c, ctrl_.state() == RecordEditor<ClassRow>::State::Insert, check);
    if (course_->isReadOnly()) c.Course = course; // an imported class keeps its name
    c.Bookin = bookin_->isChecked();
    c.CourseContent = content_->toPlainText();
    return refused;
}

void ClassEditor::renderState()
{
    const bool on = ctrl_.editing();
    editButton_->setEnabled(!on);
    deleteButton_->setEnabled(!on);
    saveButton_->setEnabled(on);
    cancelButton_->setEnabled(on);
    // The grid is locked during an edit, so that no other row can be picked under it.
    grid_->setEnabled(!on);
    updateScrollState();
}

// Starts an edit unless one is running or the form is being filled, so it may be called before
// every change to the buffer.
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
    // The ticks are read before ensureEditing(), because starting a new class fills the form with
    // defaults and overwrites them. With the first and fourth of six boxes ticked the mask is
    // "100100".
    QString mask;
    for (QCheckBox* b : signType_)
        mask += b->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    // Has to be decided before the edit starts, as editing() is true afterwards.
    const bool wasNew = !ctrl_.editing() && ctrl_.current().RID == 0;
    ensureEditing();
    if (wasNew) {
        // The new row's defaults were just filled in: the user's tick still stands.
        loading_ = true;
        for (int i = 0; i < 6; ++i)
            signType_[i]->setChecked(mask.at(i) == QLatin1Char('1'));
        loading_ = false;
    }
    // Written last, so that the mask goes into the buffer of the edit just started and replaces
    // the default there.
    ctrl_.buffer().SignType = mask;
}

// True means that nothing is left unsaved, also when no edit was open, so callers can go on; false
// leaves the edit open.
bool ClassEditor::save()
{
    if (!ctrl_.editing()) return true;
    ClassRow row;
    if (const QString refused = readForm(row); !refused.isEmpty()) {
        dialogs().message(refused); // the box of the field has the focus; the row stays in edit mode
        return false;
    }
    if (!ctrl_.save(row)) return false; // the row stays in edit mode
    // The RID is kept because runQuery() goes to the first row and so changes the current class.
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
    // Read before runQuery(), which goes to row 0; the list then reopens at this position instead
    // of at its top.
    const int keep = ctrl_.row();
    runQuery();
    goToRow(keep);
}

// QDialog also sends Escape and the window's close button through here, so neither gets past the
// question about unsaved data. startCheckIn() leaves through accept() and saves the geometry
// itself.
void ClassEditor::reject()
{
    if (!ctrl_.confirmClose()) return;
    SaveWindowGeometry(this);
    QDialog::reject();
}

// Only reports on the length; the dates stay as typed.
void ClassEditor::checkPeriodLength()
{
    periodButton_->setVisible(PeriodSelectorAvailable(dateStart_->text(), dateEnd_->text()));
    const QString m = PeriodLengthMessage(dateStart_->text(), dateEnd_->text());
    if (!m.isEmpty()) dialogs().message(m);
}

void ClassEditor::openPeriodSelector()
{
    // The days are worked out from the dates now in the form, which may not be saved yet.
    const ClassRow row = formAsItStands();
    PeriodDialog dialog(PeriodDays(row.DateStart, row.DateEnd, row.DateBet), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString bet = DateBetOf(dialog.days());
    // An unchanged choice of days must not put the class into edit mode.
    if (bet.trimmed() == ctrl_.current().DateBet.trimmed()) return;
    ensureEditing();
    ctrl_.buffer().DateBet = bet;
}

// An open edit is saved first, and a refused save stops the start. When StartCheckIn refuses, its
// message is shown and the screen stays open; otherwise classStarted hands over the key before the
// dialog closes.
void ClassEditor::startCheckIn()
{
    if (ctrl_.editing() && !save()) return;
    const StartOutcome o = StartCheckIn(formAsItStands(), Today());
    if (!o.started) {
        dialogs().message(o.message);
        return;
    }
    emit classStarted(o.classKey);
    SaveWindowGeometry(this);
    accept();
}

// The common gate of the screens opened for one class: it wants both parts of the key and no
// unsaved edit. The key is built last, from the boxes as the save has left them.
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
    // A report screen whose activate() fails is never shown.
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

void ClassEditor::openBoard()
{
    if (!takeSelectedClass()) return;
    OpenBoardWindow(classKey_, this);
}

void ClassEditor::openReview()
{
    if (!takeSelectedClass()) return;
    ReviewWall wall(classKey_, this);
    if (wall.activate()) wall.exec();
}

void ClassEditor::openLessons()
{
    if (!takeSelectedClass()) return;
    LessonEditor lessons(this);
    lessons.activate(classKey_);
    lessons.exec();
    // The list is read again after the lessons close. The RID is taken first, since runQuery()
    // moves to the first row, and showSaved() then returns to this class even if the query leaves
    // it out.
    const int rid = ctrl_.current().RID;
    runQuery();
    showSaved(rid);
}
