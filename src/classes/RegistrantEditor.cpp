/*
 * Lets a clerk search, edit, check in and delete the registrants of one class in a modal dialog.
 * The search boxes become lastQuery_, then the condition lastWhere_, then the rows of model_,
 * while ctrl_ holds the row in hand and whether it is being edited. State changes in ctrl_ come
 * back through callbacks that fill the form and switch the buttons. After saving, sorting or a
 * hand check-in the list is read again and the row is found by its RID, since its position may
 * have changed. Call activate() after construction: it sets the columns for the class and runs the
 * first query.
 */
#include "RegistrantEditor.h"

#include "help/HelpScreen.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Confirm.h"
#include "common/DatePicker.h"
#include "common/DateText.h"
#include "common/Dialogs.h"
#include "common/FormBinding.h"
#include "common/FormWidgets.h"
#include "common/RecordScreen.h"
#include "common/RowTableModel.h"
#include "common/ScreenHelpers.h"
#include "data/ClassKey.h"
#include "data/DataModule.h"
#include "records/RecordKinds.h"
#include "records/SealedChangeDialog.h"
#include "reports/HoursExplainedScreen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace
{
// The pointer is read from appState() at each call and not kept here, so whoever opens this editor
// must have set it before a message or failure is shown.
Dialogs& dialogs()
{
    return *appState().dialogs;
}

// The grid: first column (replaced by the class's check-in kind), then the columns shown, then the
// hidden ones.
QList<RowTableModel::Column> gridColumns()
{
    const QStringList fields = RegistrantGridFields();
    const QStringList titles{QStringLiteral("簽到"), QStringLiteral("姓名"),   QStringLiteral("身分證字號"),
                             QStringLiteral("TEL"),  QStringLiteral("Mobile"), QStringLiteral("學習時數"),
                             QStringLiteral("身分")};
    QList<RowTableModel::Column> out;
    // Only the first seven fields have a title in the list above. From index 7 on, value() falls
    // back to the field name, which stays out of sight because those columns are hidden.
    for (int i = 0; i < fields.size(); ++i)
        out << RowTableModel::Column{fields[i], titles.value(i, fields[i]), false};
    return out;
}
} // namespace

// ctrl_ is initialized before the body sets classKey_ and model_, so its callbacks capture this
// and read those members only when they are called. Nothing may ask ctrl_ for rows or a new
// registrant until the body has filled them in.
RegistrantEditor::RegistrantEditor(const QString& classKey, QWidget* parent)
    : QDialog(parent),
      ctrl_({.rowCount = [this] { return model_->rowCount(); },
             .ridAt = [this](int r) { return model_->rid(r); },
             .load = [](int rid) { return RegistrantFields().load(rid); },
             .newRow = [this] { return NewRegistrant(classKey_, Today()); },
             .prepare =
                 [](RegistrantRow& r) {
                     // A name made only of blanks counts as empty. An empty result means there is
                     // no objection to the row.
                     return r.NAME.trimmed().isEmpty() ? QStringLiteral("姓名不可空白") : QString();
                 },
             .save = [](RegistrantRow& r) { RegistrantFields().save(r); },
             .remove = [](int rid) { RegistrantFields().remove(rid); },
             .show = [this](const RegistrantRow& r) { fillForm(r); },
             .stateChanged = [this] { renderState(); },
             .cancelQuestion = QStringLiteral("資料尚未儲存 確定要取消嗎?"),
             .closeQuestion = QStringLiteral("資料尚未儲存 確定要離開嗎?")})
{
    classKey_ = classKey;
    setObjectName(QStringLiteral("fmInitiative"));
    setModal(true);

    frame_ = std::make_unique<RecordScreen>(
        this,
        RecordScreen::Layout{
            .moveTexts = {QStringLiteral("第一筆"), QStringLiteral("上一筆"), QStringLiteral("下一筆"),
                          QStringLiteral("最後一筆")},
            .edits = {{QStringLiteral("新增"), "newButton", [this] { addNew(); }},
                      {QStringLiteral("修改"), "editButton", [this] { edit(); }},
                      {QStringLiteral("確認"), "saveButton", [this] { save(); }},
                      {QStringLiteral(" 刪除 "), "deleteButton", [this] { deleteCurrent(); }},
                      {QStringLiteral("取消"), "cancelButton", [this] { cancel(); }},
                      {QStringLiteral("全刪"), "deleteAllButton", [this] { deleteAll(); }}},
            .closeText = QStringLiteral("  離  開  "),
            .help = [this](const QString& page) { ShowHelp(QStringLiteral("報名資料"), page, this); },
            .listTab = QStringLiteral("多筆瀏覽"),
            .singleTab = QStringLiteral("單筆明細"),
            .gridName = "registrantGrid",
            .columns = gridColumns()},
        RecordScreen::movesOf(ctrl_, [this](int row, int column) { gridDoubleClicked(row, column); }));
    tabs_ = frame_->pages();
    grid_ = frame_->grid();
    model_ = frame_->model();
    newButton_ = frame_->button("newButton");
    editButton_ = frame_->button("editButton");
    saveButton_ = frame_->button("saveButton");
    deleteButton_ = frame_->button("deleteButton");
    cancelButton_ = frame_->button("cancelButton");
    auto* explained = NamedButton(QStringLiteral("核定時數說明"), "hoursExplainedButton", this);
    connect(explained, &QPushButton::clicked, this, &RegistrantEditor::explainHours);
    frame_->addTool(explained, RecordScreen::Side::AfterEdits);
    // One pass builds the CSV button and one the Excel button. The click handler copies the flag,
    // because the loop variable is gone by the time a button is pressed.
    for (const bool spreadsheet : {false, true}) {
        auto* save = NamedButton(spreadsheet ? QStringLiteral("存成 Excel") : QStringLiteral("存成 CSV"),
                                 spreadsheet ? "saveXlsxButton" : "saveCsvButton", this);
        connect(save, &QPushButton::clicked, this, [this, spreadsheet] {
            const QString classNo = ClassKey(classKey_).classNumber();
            SaveGridAs(grid_, DataModule::exportFolder(classNo), classNo + QStringLiteral("_報名資料"),
                       spreadsheet, {QStringLiteral("必修時數"), QStringLiteral("選修時數")});
        });
        frame_->addTool(save, RecordScreen::Side::AfterEdits);
    }
    buildListPage(frame_->listPage());
    buildSinglePage(frame_->singlePage());
    // This has to follow the button lookups and both page builders, because renderState() uses
    // every button pointer and sets the editability of form_.
    renderState();
    frame_->finish();
    // Registrants added, changed or removed (at this desk or another) show in the list.
    FollowListChanges(
        this, QStringLiteral("Booking"), ctrl_,
        [this](const DataChange& c) { return queried_ && c.concerns(classKey_); }, [this] { showList(); });
}

// The destructor is defined here and not in the header, because the unique_ptr members can only
// delete FormBinder and RecordScreen where both are complete types.
RegistrantEditor::~RegistrantEditor() = default;

void RegistrantEditor::buildListPage(QWidget* page)
{
    qryName_ = NamedLineEdit("qryName", page);
    qryTel_ = NamedLineEdit("qryTel", page);
    qryMobile_ = NamedLineEdit("qryMobile", page);
    qryHours_ = NamedLineEdit("qryHours", page);
    qryIdentity_ = NamedLineEdit("qryIdentity", page);
    qryDate_ = NamedLineEdit("qryDate", page);
    DatePickerOptions rocDate;
    rocDate.format = QStringLiteral("YYYMMDD");
    AttachDatePicker(qryDate_, rocDate);
    auto* query = NamedButton(QStringLiteral("查詢"), "queryButton", page);
    auto* clear = NamedButton(QStringLiteral("條件清除"), "clearButton", page);
    connect(query, &QPushButton::clicked, this, &RegistrantEditor::runQuery);
    connect(clear, &QPushButton::clicked, this, &RegistrantEditor::clearQuery);
    for (QLineEdit* e : {qryName_, qryTel_, qryMobile_, qryHours_, qryIdentity_, qryDate_})
        connect(e, &QLineEdit::returnPressed, this, &RegistrantEditor::runQuery);

    auto* boxes = new QGridLayout;
    const QList<QPair<QString, QLineEdit*>> fields{
        {QStringLiteral("姓名"), qryName_},           {QStringLiteral("電話"), qryTel_},
        {QStringLiteral("手機"), qryMobile_},         {QStringLiteral("學習時數"), qryHours_},
        {QStringLiteral("身分證字號"), qryIdentity_}, {QStringLiteral("簽到日"), qryDate_}};
    // Three fields go on a row, each taking a label column and a box column. Index 4, for
    // instance, lands on row 1 with its label in column 2 and its box in column 3, which leaves
    // column 6 free for the two buttons.
    for (int i = 0; i < fields.size(); ++i) {
        // Query boxes are told apart from the registrant's own fields of the same caption.
        fields[i].second->setAccessibleName(QStringLiteral("查詢") + fields[i].first);
        boxes->addWidget(new QLabel(fields[i].first, page), i / 3, (i % 3) * 2);
        boxes->addWidget(fields[i].second, i / 3, (i % 3) * 2 + 1);
    }
    boxes->addWidget(query, 0, 6);
    boxes->addWidget(clear, 1, 6);

    // The first seven columns are the visible ones. activate() applies the same limit again after
    // it replaces the column set, so the two places must agree.
    for (int c = 7; c < model_->columnCount(); ++c)
        grid_->setColumnHidden(c, true);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, &RegistrantEditor::sortBy);
    countLabel_ = new QLabel(page);
    countLabel_->setObjectName(QStringLiteral("countLabel"));

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(boxes);
    countLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(countLabel_);
    layout->addWidget(grid_);
}

void RegistrantEditor::buildSinglePage(QWidget* page)
{
    form_ = std::make_unique<FormBinder<RegistrantRow>>(page, RegistrantFields().form());
    // Typing into a row that is merely shown starts the edit, so the edit button is not the only
    // way in. renderState() therefore keeps the form editable whenever there is a row.
    form_->onEdited(this, [this] { ctrl_.beginEdit(); });
    auto* grid = new QGridLayout(page);
    form_->layOut(grid);
    // The division counts two boxes to a row and rounds an odd count up: 13 and 14 boxes both give
    // row 7, which takes the spare height below the form.
    grid->setRowStretch(static_cast<int>(form_->boxes().size() + 1) / 2, 1);
}

void RegistrantEditor::activate()
{
    setWindowTitle(QStringLiteral("報名資料 版本：") + appState().EditionKind + appState().VersionText);
    tabs_->setCurrentIndex(0);
    RefillCombo(form_->combo("JOBTYPE"), JobTypesOf(classKey_));
    RestoreWindowGeometry(this, 10, 99, 1150, 690);

    firstColumn_ = FirstCheckInColumn(ClassSignType(classKey_));
    // The grid shows the chosen check-in time in its first column.
    QList<RowTableModel::Column> columns = gridColumns();
    // Only the heading and field of column 0 change here. The matching cell values are copied in
    // by showList(), so firstColumn_ must be set before the query at the end of this method.
    columns[0] = {firstColumn_.field, firstColumn_.title, false};
    model_->setColumns(columns);
    for (int c = 0; c < model_->columnCount(); ++c)
        grid_->setColumnHidden(c, c >= 7);
    // Captions and boxes from the code table.
    for (int c = 1; c < 7; ++c) {
        // The masked column CalID has its caption stored under ID. The loop starts at 1 so that
        // the first column keeps the title of its check-in kind, and an empty caption leaves the
        // built-in title in place.
        const FieldCaption caption = RegistrantFieldCaption(
            model_->columns()[c].field == QLatin1String("CalID") ? QStringLiteral("ID")
                                                                 : model_->columns()[c].field);
        if (!caption.caption.isEmpty()) model_->setTitle(c, caption.caption);
    }
    form_->applyCaptions(RegistrantFieldCaption);
    clearQuery();
    runQuery();
}

// Takes the search boxes into lastQuery_ and moves to the first row. During an edit it does
// nothing, so callers that need a fresh list must have ended the edit first.
void RegistrantEditor::runQuery()
{
    if (ctrl_.editing()) return;
    lastQuery_ =
        RegistrantQuery{qryName_->text(),     qryTel_->text(), qryMobile_->text(),        qryHours_->text(),
                        qryIdentity_->text(), classKey_,       qryDate_->text().trimmed()};
    showList();
    ctrl_.goTo(0);
}

// Reads the list again from lastQuery_ and not from the boxes, so a refresh caused by a data
// change does not pick up text that was typed but never searched for. It leaves the choice of the
// current row to its caller.
void RegistrantEditor::showList()
{
    try {
        lastWhere_ = RegistrantWhere(lastQuery_);
        GridRows list = QueryRegistrants(lastWhere_, classKey_, lastQuery_.checkInDate, order_);
        // The first column shows the check-in time of the class's kind.
        const auto from = RegistrantGridFields().indexOf(firstColumn_.field);
        // Position 0 is the plain CalIoTime column, whose cells are already in place. For
        // CalIoTime5 the index is 14, so cell 14 is copied over cell 0 in each row.
        if (from > 0)
            for (QStringList& row : list.rows)
                row[0] = row[from];
        model_->setRows(list.rows, list.rids);
        queried_ = true;
    } catch (const PresvoError& e) {
        // A failed query empties the list and clears queried_. That makes deleteAll() refuse and
        // stops the refresh on data changes until a query succeeds again.
        model_->setRows({}, {});
        queried_ = false;
        dialogs().failure(e);
    }
    countLabel_->setText(QStringLiteral("筆數：") + QString::number(model_->rowCount()));
}

void RegistrantEditor::clearQuery()
{
    for (QLineEdit* e : {qryName_, qryTel_, qryMobile_, qryHours_, qryIdentity_, qryDate_})
        e->clear();
}

int RegistrantEditor::rowCount() const
{
    return model_->rowCount();
}

void RegistrantEditor::goToRow(int row)
{
    ctrl_.goTo(row);
}

// An empty result from NextGridSort leaves the order as it is. Otherwise the RID is noted before
// runQuery(), which jumps to row 0, and the same registrant is then looked up at the new position.
void RegistrantEditor::sortBy(int column)
{
    QString field = model_->columns().value(column).field;
    if (field == QLatin1String("CalID")) field = QStringLiteral("ID"); // the masked column sorts by ID
    const QString next = NextGridSort(order_, field);
    if (next.isEmpty()) return;
    order_ = next;
    const int rid = ctrl_.current().RID;
    runQuery();
    if (const int r = model_->rowOf(rid); r >= 0) ctrl_.goTo(r);
}

// A name cell opens the single-row page. A hand check-in needs the field CalIoTime, so when
// activate() has put CalIoTime3 or CalIoTime5 in the first column, a double click there does
// nothing.
void RegistrantEditor::gridDoubleClicked(int row, int column)
{
    const QString field = model_->columns().value(column).field;
    if (field == QLatin1String("NAME")) {
        ctrl_.goTo(row);
        tabs_->setCurrentIndex(1);
        return;
    }
    // A check-in by hand, only on an empty check-in time.
    if (field != QLatin1String("CalIoTime") || !model_->text(row, field).isEmpty() || ctrl_.editing()) return;
    try {
        // A sent class: the password and the reason first.
        const std::optional<SealedChange> authority =
            AskSealedChange(ClassKey(classKey_).classNumber(), this);
        // No value means the question was not answered with an authority, and the method ends
        // before anything is written.
        if (!authority) return;
        const HandCheckIn done = RecordHandCheckIn(classKey_, model_->rid(row), appState().StationNo, Now(),
                                                   lessonInHand_, &*authority);
        // The RID is taken before the list is read again, because afterwards the same row number
        // may belong to another registrant.
        const int rid = model_->rid(row);
        runQuery();
        if (const int r = model_->rowOf(rid); r >= 0) ctrl_.goTo(r);
        if (done.recorded) emit checkedInByHand();
    } catch (const DbError& e) {
        dialogs().failure(e);
    }
}

void RegistrantEditor::fillForm(const RegistrantRow& r)
{
    // The insert flag decides how the identity appears: in full while a new registrant is typed,
    // masked for a stored one.
    form_->fill(r, ctrl_.state() == RecordEditor<RegistrantRow>::State::Insert);
}

// Derives every button and the form's editability from ctrl_ alone, so it can be called after any
// change of state. A RID of 0 stands for no stored row, which rules out editing and deleting.
void RegistrantEditor::renderState()
{
    const bool editing = ctrl_.editing();
    const bool inserting = ctrl_.state() == RecordEditor<RegistrantRow>::State::Insert;
    const bool hasRow = ctrl_.current().RID != 0;
    frame_->setMovesEnabled(ctrl_.canMoveBack(), ctrl_.canMoveOn());
    newButton_->setEnabled(!editing && !classKey_.isEmpty());
    editButton_->setEnabled(!editing && hasRow);
    deleteButton_->setEnabled(!editing && hasRow);
    saveButton_->setEnabled(editing);
    cancelButton_->setEnabled(editing);
    // Name and identity are typed only for a new registrant; the others into a row shown.
    if (form_) form_->setEditable(editing || hasRow, inserting);
}

void RegistrantEditor::addNew()
{
    tabs_->setCurrentIndex(1);
    ctrl_.beginInsert();
    form_->box("NAME")->setFocus();
}

void RegistrantEditor::edit()
{
    tabs_->setCurrentIndex(1);
    ctrl_.beginEdit();
}

// Reads the form, asks about a doubtful identity, stores the row and shows it again in the list.
// It returns false as soon as one step refuses, and the edit then stays open.
bool RegistrantEditor::save()
{
    // Noted now because the state is no longer Insert once the row is stored, and the steps after
    // saving still need to know.
    const bool inserted = ctrl_.state() == RecordEditor<RegistrantRow>::State::Insert;
    // This is a copy, so a refused field or a declined identity question leaves the row held by
    // ctrl_ as it was.
    RegistrantRow row = ctrl_.current();
    if (const QString refused = form_->read(row, inserted); !refused.isEmpty()) {
        dialogs().message(refused); // the box of the field has the focus
        return false;
    }
    // A wrong check digit is told, but the clerk may keep the number: residents' numbers differ.
    if (inserted && IdentityCheckDigitWrong(row.ID) &&
        AskWithButtons(QStringLiteral("身分證字號檢查碼不符\n確定要儲存嗎?"), Dialogs::Kind::Warning,
                       {{Dialogs::Yes, QStringLiteral("是")}, {Dialogs::No, QStringLiteral("否")}},
                       Dialogs::No) != Dialogs::Yes) {
        form_->box("ID")->setFocus();
        return false;
    }
    if (!ctrl_.save(row)) return false;
    const int rid = ctrl_.current().RID;
    if (inserted) RefillCombo(form_->combo("JOBTYPE"), JobTypesOf(classKey_));
    runQuery();
    // The saved registrant may not match the current search. rowOf() then gives a negative index
    // and the first row, chosen by runQuery(), stays current.
    if (const int r = model_->rowOf(rid); r >= 0) ctrl_.goTo(r);
    // The focus goes to the list or the first field, never to a button that deletes.
    if (tabs_->currentIndex() == 0)
        grid_->setFocus();
    else
        form_->box("NAME")->setFocus();
    return true;
}

void RegistrantEditor::explainHours()
{
    const RegistrantRow& r = ctrl_.current();
    // With no row in hand the identity is empty. Otherwise it is the one check-in records are
    // filed under, chosen by RecordIdentityColumn().
    const QString idno = r.RID == 0 ? QString() : RegistrantIdentity(RecordIdentityColumn(), r.ID, r.IDNO);
    HoursExplainedScreen screen(classKey_, idno, this);
    if (screen.activate()) screen.exec();
}

void RegistrantEditor::cancel()
{
    ctrl_.cancel();
}

void RegistrantEditor::deleteCurrent()
{
    if (ctrl_.editing() || ctrl_.current().RID == 0) return;
    if (!ConfirmDelete()) return;
    try {
        RegistrantFields().remove(ctrl_.current().RID);
    } catch (const DbError& e) {
        dialogs().failure(e);
        return;
    }
    // The position is noted before runQuery() resets it to 0. Going back to it lands on the
    // registrant that moved up into the gap.
    const int row = ctrl_.row();
    runQuery();
    ctrl_.goTo(row);
}

void RegistrantEditor::deleteAll()
{
    if (!queried_ || ctrl_.editing()) {
        dialogs().message(QStringLiteral("請先查尋資料"));
        return;
    }
    if (AskWithButtons(QStringLiteral("妳真的要清除嗎?"), Dialogs::Kind::Confirmation,
                       {{Dialogs::Yes, QStringLiteral("是")}, {Dialogs::No, QStringLiteral("否")}},
                       Dialogs::No) != Dialogs::Yes)
        return;
    try {
        // The condition is the one the list was built from, so changing the search boxes without
        // searching again does not change what is deleted. The check-in date is not part of it, as
        // it only selects the times shown.
        DeleteRegistrants(lastWhere_);
    } catch (const DbError& e) {
        dialogs().failure(e);
    }
}

void RegistrantEditor::reject()
{
    // QDialog also routes Escape and the window's close button here, so unsaved input is asked
    // about on those ways out too. The geometry is stored only once closing is agreed.
    if (!ctrl_.confirmClose()) return;
    SaveWindowGeometry(this);
    QDialog::reject();
}
