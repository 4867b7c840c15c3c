/*
 * Edits the lessons of one class in a modal dialog with a list page and a single page. The
 * controller ctrl_ holds the current row and the editing state; it calls back into the dialog to
 * show a row (fillForm) and to enable the buttons (renderState), and takes the load, prepare, save
 * and remove functions from the lesson rules. activate() has to come first, because loading,
 * saving, the teacher lookup and the upload all work on the classKey_ it sets. Typing in a box
 * starts editing by itself through ensureEditing(), which loading_ holds back while a row is being
 * filled in.
 */
#include "LessonEditor.h"
#include "classes/ClassRules.h"
#include "common/AppState.h"
#include "common/Confirm.h"
#include "common/DatePicker.h"
#include "common/Dialogs.h"
#include "common/FormBinding.h"
#include "common/FormWidgets.h"
#include "common/RecordScreen.h"
#include "common/ScreenHelpers.h"
#include "data/ClassKey.h"
#include "help/HelpScreen.h"
#include "service/ServiceActions.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace
{
// reload() builds its cells by position in this same order, so a column added or moved here has to
// change there too.
const QList<RowTableModel::Column> kColumns = {{QStringLiteral("DateStart"), QStringLiteral("日期")},
                                               {QStringLiteral("Subject"), QStringLiteral("課程")},
                                               {QStringLiteral("TimeStart"), QStringLiteral("起時")},
                                               {QStringLiteral("TimeEnd"), QStringLiteral("迄時")},
                                               {QStringLiteral("Hours"), QStringLiteral("時數")},
                                               {QStringLiteral("teacher"), QStringLiteral("講師")},
                                               {QStringLiteral("CNo4"), QStringLiteral("編號")}};

Dialogs& dialogs()
{
    return *appState().dialogs;
}
} // namespace

// The controller's functions are handed over before the widgets exist. They read model_, grid_ and
// classKey_ when they run, not when they are made, so the body below can still assign these
// members.
LessonEditor::LessonEditor(QWidget* parent)
    : QDialog(parent),
      ctrl_({.rowCount = [this] { return model_->rowCount(); },
             .ridAt = [this](int r) { return model_->rid(r); },
             .load = LoadLesson,
             .newRow = [] { return LessonRow(); },
             .prepare = [this](LessonRow& row) { return PrepareLessonForSave(row, classKey_, remembered_); },
             .save = [this](LessonRow& row) { SaveLesson(row, classKey_); },
             .remove = DeleteLesson,
             .show =
                 [this](const LessonRow& row) {
                     // The list selection follows the controller only outside editing; a negative
                     // row means no list row belongs to what is shown.
                     if (ctrl_.row() >= 0 && !ctrl_.editing()) grid_->selectRow(ctrl_.row());
                     // Taken from the row as it was shown; PrepareLessonForSave gets it next to
                     // the edited row when saving.
                     remembered_ = Remember(row);
                     fillForm(row);
                 },
             .stateChanged = [this] { renderState(); },
             // Cancelling and closing give up changes without asking.
             .cancelQuestion = QString(),
             .closeQuestion = QString()})
{
    setObjectName(QStringLiteral("fm_Course"));
    setModal(true);
    // Has to be built before anything below: the model, the grid and the buttons all come from it,
    // and the buttons are found by the names given in .edits.
    frame_ = std::make_unique<RecordScreen>(
        this,
        RecordScreen::Layout{
            .moveTexts = {QStringLiteral("第一筆"), QStringLiteral("上一筆"), QStringLiteral("下一筆"),
                          QStringLiteral("最後一筆")},
            .edits = {{QStringLiteral("新增"), "insertButton", [this] { insert(); }},
                      {QStringLiteral("修改"), "editButton", [this] { edit(); }},
                      {QStringLiteral("確認"), "saveButton", [this] { save(); }},
                      {QStringLiteral(" 刪除 "), "deleteButton", [this] { deleteCurrent(); }},
                      {QStringLiteral("取消"), "cancelButton", [this] { cancel(); }}},
            .closeText = QStringLiteral("離開"),
            .help = [this](const QString& page) { ShowHelp(QStringLiteral("課程明細"), page, this); },
            .listTab = QStringLiteral("多筆瀏覽"),
            .singleTab = QStringLiteral("單筆明細"),
            .gridName = "lessonGrid",
            .columns = kColumns},
        RecordScreen::movesOf(ctrl_));
    tabs_ = frame_->pages();
    grid_ = frame_->grid();
    model_ = frame_->model();
    insertButton_ = frame_->button("insertButton");
    editButton_ = frame_->button("editButton");
    saveButton_ = frame_->button("saveButton");
    deleteButton_ = frame_->button("deleteButton");
    cancelButton_ = frame_->button("cancelButton");
    frame_->sortInMemory([this] { return ctrl_.current().RID; });
    uploadButton_ = NamedButton(QStringLiteral("課程上傳"), "uploadButton", this);
    connect(uploadButton_, &QPushButton::clicked, this, &LessonEditor::uploadLessons);
    frame_->addTool(uploadButton_, RecordScreen::Side::BeforeHelp);

    auto* list = new QVBoxLayout(frame_->listPage());
    list->addWidget(grid_);
    buildSinglePage(frame_->singlePage());
    // Needs the buttons and model_ fetched above. No class is set yet, so no lesson is loaded
    // until activate().
    renderState();
    frame_->finish();
    // Lessons added, changed or removed (at this desk or another) show in the list.
    FollowListChanges(
        this, QStringLiteral("Course"), ctrl_, [this](const DataChange& c) { return c.concerns(classKey_); },
        [this] { reload(); });
}

// Defined here because deleting what the unique_ptr members hold needs the complete types.
LessonEditor::~LessonEditor() = default;

// Most boxes come from the binding lines of LessonForm(). hours_ and content_ are made by hand
// outside the binder, so fillForm(), save() and connectEditing() each treat them separately.
void LessonEditor::buildSinglePage(QWidget* page)
{
    form_ = std::make_unique<FormBinder<LessonRow>>(page, LessonForm());
    cno2_ = form_->combo("CNo2");
    for (const QString& s : {QString(), QStringLiteral("必修"), QStringLiteral("選修")})
        cno2_->addItem(s, s);
    cno4_ = form_->combo("CNo4");
    cno4Name_ = new QLabel(page);
    cno4Name_->setObjectName(QStringLiteral("cno4Name"));
    subject_ = form_->combo("Subject");
    date_ = form_->line("DateStart");
    date_->setPlaceholderText(QStringLiteral("格式2019/05/31"));
    DatePickerOptions dateOptions;
    dateOptions.beforeEdit = [this] { ensureEditing(); };
    AttachDatePicker(date_, dateOptions);
    timeStart_ = form_->combo("TimeStart");
    timeEnd_ = form_->combo("TimeEnd");
    for (QComboBox* t : {timeStart_, timeEnd_})
        t->lineEdit()->setPlaceholderText(QStringLiteral("格式09:30"));
    hours_ = new QSpinBox(page);
    hours_->setObjectName(QStringLiteral("hours"));
    // The spin box clamps to this range, so the value save() reads back lies between 0 and 99.
    hours_->setRange(0, 99);
    teacher_ = form_->combo("teacher");
    teacherId_ = form_->line("teacherID");
    teacherId_->setMaxLength(10);
    noonRS_ = form_->line("noonRS");
    noonRE_ = form_->line("noonRE");
    nightRS_ = form_->line("nightRS");
    nightRE_ = form_->line("nightRE");
    r1_ = form_->line("R1");
    r2_ = form_->line("R2");
    r3_ = form_->line("R3");
    // The seven break boxes share the length of "HH:MM" and the check in eventFilter() when the
    // focus leaves them. The same list stands there; a new box belongs in both.
    for (QLineEdit* e : {noonRS_, noonRE_, nightRS_, nightRE_, r1_, r2_, r3_}) {
        e->setPlaceholderText(QStringLiteral("格式12:30"));
        e->setMaxLength(5);
        e->installEventFilter(this);
    }
    content_ = new QPlainTextEdit(page);
    content_->setObjectName(QStringLiteral("courseContent"));
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(buildForm(page));
    // Comes last, so that filling the boxes above cannot count as an edit.
    connectEditing();
}

// The fields in their rows; each end of a span has a name of its own.
QGridLayout* LessonEditor::buildForm(QWidget* page)
{
    auto* form = new QGridLayout;
    // The current grid row, captured by reference by the helpers below. Their col counts label and
    // box pairs: col 2 means grid columns 4 and 5. A span counts grid columns, so span 5 from col
    // 0 covers columns 1 to 5.
    int r = 0;
    // A field of the binding table with its label; the screen's own boxes with a label of theirs.
    auto field = [&](const char* column, int col, int span = 1) {
        form->addWidget(form_->label(column), r, col * 2);
        form->addWidget(form_->box(column), r, col * 2 + 1, 1, span);
    };
    auto add = [&](const QString& label, QWidget* w, int col, int span = 1) {
        form->addWidget(new QLabel(label, page), r, col * 2);
        form->addWidget(w, r, col * 2 + 1, 1, span);
    };
    auto pair = [&](QWidget* a, QWidget* b) {
        auto* box = new QWidget(page);
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(a);
        l->addWidget(new QLabel(QStringLiteral("～"), box));
        l->addWidget(b);
        return box;
    };
    field("CNo4", 0);
    // Fills grid columns 2 and 3, the place of pair 1, which is why CNo2 follows at pair 2.
    form->addWidget(cno4Name_, r, 2, 1, 2);
    field("CNo2", 2);
    ++r;
    field("Subject", 0, 5);
    ++r;
    field("DateStart", 0);
    field("TimeStart", 1);
    field("TimeEnd", 2);
    ++r;
    add(QStringLiteral("核定時數"), hours_, 0);
    field("teacher", 1);
    field("teacherID", 2);
    ++r;
    // Each end of a span is named by its binding line ("午休時段 開始").
    add(QStringLiteral("午休時段"), pair(noonRS_, noonRE_), 0);
    add(QStringLiteral("晚餐時段"), pair(nightRS_, nightRE_), 1);
    ++r;
    field("R1", 0);
    field("R2", 1);
    field("R3", 2);
    ++r;
    add(QStringLiteral("課程備註"), content_, 0, 5);
    // Only the box columns 1, 3 and 5 take extra width; the label columns between them keep their
    // size.
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    form->setColumnStretch(5, 1);
    return form;
}

void LessonEditor::connectEditing()
{
    form_->onEdited(this, [this] { ensureEditing(); });
    // valueChanged also fires when fillForm() sets the value, and textChanged likewise; loading_
    // keeps those from starting an edit.
    connect(hours_, &QSpinBox::valueChanged, this, [this] { ensureEditing(); });
    connect(content_, &QPlainTextEdit::textChanged, this, [this] { ensureEditing(); });
    // Shows what follows the first space of the entry: "A1 First Aid" gives "First Aid", and the
    // blank entry clears the label.
    connect(cno4_, &QComboBox::currentIndexChanged, this,
            [this] { cno4Name_->setText(cno4_->currentText().section(QLatin1Char(' '), 1)); });
    // The teacher's identity number comes from the class's registrants.
    connect(teacher_, &QComboBox::currentTextChanged, this, [this] {
        // Without this condition, merely browsing to another lesson would replace its stored
        // teacher number by a fresh lookup.
        if (!loading_ && ctrl_.editing()) lookUpTeacher();
    });
    teacherId_->installEventFilter(this);
}

// Two jobs: a double click on the teacher number looks it up again, and a break box is checked
// when the focus leaves it. Returning true keeps the event from the box itself.
bool LessonEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && watched == teacherId_) {
        // Editing starts first, so that the number found goes into a row that can be saved.
        ensureEditing();
        lookUpTeacher();
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        for (QLineEdit* e : {noonRS_, noonRE_, nightRS_, nightRE_, r1_, r2_, r3_}) {
            if (watched != e) continue;
            const QString m = RestBoxMessage(e->text());
            if (!m.isEmpty()) {
                // A refused text brings the focus back to its box, so the user corrects it before
                // going on.
                dialogs().message(m);
                e->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LessonEditor::lookUpTeacher()
{
    // Whatever the lookup returns replaces the box's text, including a number typed by hand.
    teacherId_->setText(TeacherIdFor(classKey_, teacher_->currentText()));
}

// Prepares the dialog for one class; to be called before the dialog is used. The drop-down lists
// are filled before goToRow() shows the first lesson, so their entries exist when the form is
// filled.
void LessonEditor::activate(const QString& classKey)
{
    classKey_ = classKey;
    setWindowTitle(QStringLiteral("課程明細  版本：") + appState().EditionKind + appState().VersionText);
    RestoreWindowGeometry(this, 30, 30, 949, 600);
    cno4_->clear();
    cno4_->addItem(QString(), QString());
    // The code is kept as the item's data and the name is only part of the visible text.
    for (const auto& [code, name] : SubjectCodes())
        cno4_->addItem(code + QLatin1Char(' ') + name, code);
    // These lists are read here and not after a save, so a subject or time typed for the first
    // time is offered from the next activation.
    RefillCombo(subject_, DistinctLessonValues(QStringLiteral("Subject")));
    RefillCombo(timeStart_, DistinctLessonValues(QStringLiteral("TimeStart")));
    RefillCombo(timeEnd_, DistinctLessonValues(QStringLiteral("TimeEnd")));
    RefillCombo(teacher_, DistinctLessonValues(QStringLiteral("teacher")));
    tabs_->setCurrentIndex(0);
    HighlightActiveTab(tabs_);
    reload();
    goToRow(0);
}

// Reads the list again without moving the controller; activate(), save() and deleteCurrent() call
// goToRow() afterwards.
void LessonEditor::reload()
{
    // The rows come back in the order of LessonsOf(), so the noted sorting no longer applies.
    grid_->setProperty("sortText", QVariant());
    QList<QStringList> rows;
    QList<int> rids;
    for (const LessonRow& l : LessonsOf(classKey_)) {
        rows << QStringList{l.DateStart, l.Subject, l.TimeStart, l.TimeEnd, QString::number(l.Hours),
                            l.teacher,   l.CNo4};
        rids << l.RID;
    }
    // Both lists run in parallel: rids[i] is the RID of rows[i], and ridAt depends on that.
    model_->setRows(rows, rids);
}

int LessonEditor::rowCount() const
{
    return model_->rowCount();
}

void LessonEditor::goToRow(int row)
{
    ctrl_.goTo(row);
}

void LessonEditor::fillForm(const LessonRow& l)
{
    // Setting the boxes fires the same signals as typing. The flag makes ensureEditing() and the
    // teacher lookup ignore them until the whole row is in.
    loading_ = true;
    form_->fill(l, ctrl_.state() == RecordEditor<LessonRow>::State::Insert);
    hours_->setValue(l.Hours);
    content_->setPlainText(l.CourseContent);
    loading_ = false;
}

// Derives all the enabled states from the controller, so it can run after any change. RID 0 means
// no saved lesson is shown, which leaves nothing to edit or delete. The grid is locked while
// editing, so the row cannot change under the form.
void LessonEditor::renderState()
{
    const bool on = ctrl_.editing();
    const bool saved = ctrl_.current().RID != 0;
    insertButton_->setEnabled(!on);
    editButton_->setEnabled(!on && saved);
    deleteButton_->setEnabled(!on && saved);
    saveButton_->setEnabled(on);
    cancelButton_->setEnabled(on);
    grid_->setEnabled(!on);
    // Moving needs at least two lessons and no edit in progress.
    frame_->setMovesEnabled(!on && rowCount() > 1, !on && rowCount() > 1);
}

// Makes sure the form is being edited. Nothing happens during loading or when already editing;
// with no saved lesson shown a new one is begun, otherwise the current one is edited.
void LessonEditor::ensureEditing()
{
    if (loading_ || ctrl_.editing()) return;
    if (ctrl_.current().RID == 0) {
        insert();
        return;
    }
    ctrl_.beginEdit();
}

void LessonEditor::insert()
{
    if (ctrl_.editing()) return;
    ctrl_.beginInsert();
    tabs_->setCurrentIndex(1);
}

void LessonEditor::edit()
{
    ensureEditing();
    tabs_->setCurrentIndex(1);
}

// Returns true when nothing stands in the way of going on, which includes having nothing to save;
// false leaves the dialog editing.
bool LessonEditor::save()
{
    if (!ctrl_.editing()) return true;
    // Works on a copy, so the controller's row is untouched if the form's reading is refused.
    LessonRow row = ctrl_.current();
    if (const QString refused = form_->read(row, ctrl_.state() == RecordEditor<LessonRow>::State::Insert);
        !refused.isEmpty()) {
        dialogs().message(refused); // the box of the field has the focus
        return false;
    }
    // These two boxes are not in the binding, so form_->read() does not cover them.
    row.Hours = hours_->value();
    row.CourseContent = content_->toPlainText();
    if (!ctrl_.save(row)) return false;
    // The lesson is found again by its RID because its place may change: one moved to an earlier
    // date can go from row 4 to row 1. If it is no longer in the list, the old position is used.
    // Both values are taken before reload() replaces the rows.
    const int rid = ctrl_.current().RID;
    const int keep = ctrl_.row();
    reload();
    const int found = ctrl_.findRow(rid);
    goToRow(found >= 0 ? found : keep);
    return true;
}

void LessonEditor::cancel()
{
    ctrl_.cancel();
}

void LessonEditor::deleteCurrent()
{
    // A false result means the lesson was not removed, so list and form stay as they are.
    if (!ctrl_.removeCurrent(QStringLiteral("課程名稱: ") + ctrl_.current().Subject +
                             QStringLiteral(" 的資料?")))
        return;
    // The position is kept, not the RID, since the deleted lesson's RID is no longer in the list.
    const int keep = ctrl_.row();
    reload();
    goToRow(keep);
}

// Escape and the window's close button end up here as well, so the class's DateBet is rebuilt
// however the dialog is left, even when no lesson changed.
void LessonEditor::reject()
{
    ctrl_.confirmClose(); // gives up an unsaved row without asking
    SaveWindowGeometry(this);
    try {
        RebuildDateBet(classKey_);
    } catch (const DbError& e) {
        // A database error is reported but does not keep the dialog open.
        dialogs().failure(e);
    }
    QDialog::reject();
}

void LessonEditor::uploadLessons()
{
    // The service's address is read again before each upload; the button waits for the answer.
    auto* client = new ServiceClient(ServiceClient::settingsFromFiles());
    auto* actions = new ServiceActions(client, appState().browser, this);
    // The client becomes a child of actions, and actions a child of the dialog, so deleting
    // actions frees both, and closing the dialog for good does too.
    client->setParent(actions);
    uploadButton_->setEnabled(false);
    tabs_->setEnabled(false); // nothing else is started while the service is asked
    setCursor(Qt::WaitCursor);
    // Only the class key and number are passed, nothing from the boxes. The callback alone gives
    // back the button, the pages and the cursor, so it has to be called after a failed upload too.
    actions->uploadLessons(classKey_, ClassKey(classKey_).classNumber(), [this, actions] {
        uploadButton_->setEnabled(true);
        tabs_->setEnabled(true);
        unsetCursor();
        // Deleted later, not at once, because the callback may still be running inside this
        // object.
        actions->deleteLater();
    });
}
