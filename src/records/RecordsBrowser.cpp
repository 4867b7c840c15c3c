/*
 * Lists the check-in records of a class in a grid with filters, counts, sorting and a photograph,
 * and lets a clerk correct or delete them. The constructor builds the controls, and activate()
 * fills in the settings and starts the first query. Sorting, deleting and changes from elsewhere
 * refill the grid through runQuery(), which uses the filter boxes and order_ and ends on the first
 * row; callers that want another row move there afterwards. Corrections and deletions first obtain
 * the authority for a sealed class and then go through the audited functions.
 */
#include "RecordsBrowser.h"
#include "SealedChangeDialog.h"
#include "common/Changes.h"

#include "DeskExceptions.h"
#include "RecordChanges.h"
#include "RecordCorrections.h"
#include "RecordsQuery.h"
#include "common/AppState.h"
#include "common/Confirm.h"
#include "common/DatePicker.h"
#include "common/DateText.h"
#include "common/Dialogs.h"
#include "common/FormWidgets.h"
#include "common/IniFile.h"
#include "common/PhotoImage.h"
#include "common/RowTableModel.h"
#include "common/ScreenHelpers.h"
#include "data/DataModule.h"
#include "help/HelpScreen.h"
#include "records/RecordKinds.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSqlRecord>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
Dialogs& dialogs()
{
    return *appState().dialogs;
}

// togglePhotoSize tells the two sizes apart by the label's width, with 150 as the border between
// 120 and 360. New sizes must stay on either side of it.
const QSize kSmallPhoto(120, 90);
const QSize kLargePhoto(360, 270);
// Counted from the left in the order of RecordsGridFields(): the columns from index 9 on stay in
// the model but are hidden. A field inserted among the first nine pushes another out of view.
constexpr int kShownColumns = 9;

QString storageKind()
{
    return StorageKindSetting(IdnoCaption());
}
} // namespace

// No query runs here; the grid stays empty until activate() is called. The controls are named
// after the layouts are complete, when the labels and their boxes are both in place.
RecordsBrowser::RecordsBrowser(const QString& classNo, const QString& classKey, QWidget* parent)
    : QDialog(parent), classNo_(classNo.trimmed()), classKey_(classKey)
{
    setObjectName(QStringLiteral("fmPSIO_Booking"));
    setModal(true);

    QVBoxLayout* toolbar = buildToolbar();
    photo_ = new QLabel(this);
    photo_->setObjectName(QStringLiteral("photo"));
    photo_->setFixedSize(kSmallPhoto);
    photo_->setAlignment(Qt::AlignCenter);
    photo_->setFrameShape(QFrame::Box);
    // A QLabel has no signal for a double click, so eventFilter() catches it to change the size of
    // the photograph.
    photo_->installEventFilter(this);
    auto* top = new QHBoxLayout;
    top->addLayout(buildFilters(), 1);
    top->addWidget(photo_, 0, Qt::AlignTop | Qt::AlignRight);
    buildGrid();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    NameControlsByLabels(this);
    followChanges();
}

// A record another desk (or another screen) wrote or changed shows without a new query by the
// clerk: once the list was asked for, the same query runs again shortly after a change of the
// records, the row in hand kept.
void RecordsBrowser::followChanges()
{
    FollowChanges(this, QStringLiteral("PSIO"), 300, [this] {
        if (!queried_) return;
        // The record's number is taken before the query, because runQuery() replaces the rows and
        // goes to the first one. A record that is no longer in the list leaves the clerk on that
        // first row.
        const int rid = model_->rid(currentRow());
        runQuery();
        if (const int r = model_->rowOf(rid); r >= 0) goToRow(r);
    });
}

// Navigation, help and close; then delete, cancel, history and the files: two rows, so the
// screen fits a small screen.
QVBoxLayout* RecordsBrowser::buildToolbar()
{
    auto* toolbar = new QHBoxLayout;
    auto* tools = new QHBoxLayout;
    auto* first = NamedButton(QStringLiteral("第一筆"), "firstButton", this);
    auto* prior = NamedButton(QStringLiteral("上一筆"), "priorButton", this);
    auto* next = NamedButton(QStringLiteral("下一筆"), "nextButton", this);
    auto* last = NamedButton(QStringLiteral("最後一筆"), "lastButton", this);
    auto* remove = NamedButton(QStringLiteral("刪除"), "deleteButton", this);
    auto* cancel = NamedButton(QStringLiteral("  取消  "), "cancelButton", this);
    auto* history = NamedButton(QStringLiteral("異動紀錄"), "historyButton", this);
    auto* deletions = NamedButton(QStringLiteral("已刪除紀錄"), "deletionsButton", this);
    connect(deletions, &QPushButton::clicked, this, &RecordsBrowser::showDeletions);
    auto* setAside = NamedButton(QStringLiteral("離線重複"), "setAsideButton", this);
    auto* csv = NamedButton(QStringLiteral("存成 CSV"), "saveCsvButton", this);
    auto* xlsx = NamedButton(QStringLiteral("存成 Excel"), "saveXlsxButton", this);
    auto* close = NamedButton(QStringLiteral("離開"), "closeButton", this);
    for (QPushButton* b : {first, prior, next, last})
        toolbar->addWidget(b);
    for (QPushButton* b : {remove, cancel, history, deletions, setAside, csv, xlsx})
        tools->addWidget(b);
    tools->addStretch();
    setAside->setToolTip(
        QStringLiteral("離線重複，未匯入：離線時記錄、上傳時伺服器已有同日同類紀錄而未匯入的紀錄"));
    connect(setAside, &QPushButton::clicked, this, &RecordsBrowser::showSetAside);
    connect(csv, &QPushButton::clicked, this, [this] { saveGrid(false); });
    connect(xlsx, &QPushButton::clicked, this, [this] { saveGrid(true); });
    auto* help = NamedButton(QStringLiteral("說明"), "helpButton", this);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowHelp(QStringLiteral("刷卡明細"), QStringLiteral("多筆瀏覽"), this); });
    toolbar->addWidget(help);
    toolbar->addStretch();
    toolbar->addWidget(close);
    // The four buttons need no checks of their own, since goToRow() keeps the row within the list.
    // With no current row, currentRow() is -1, so both the prior and the next button lead to row
    // 0.
    connect(first, &QPushButton::clicked, this, [this] { goToRow(0); });
    connect(prior, &QPushButton::clicked, this, [this] { goToRow(currentRow() - 1); });
    connect(next, &QPushButton::clicked, this, [this] { goToRow(currentRow() + 1); });
    connect(last, &QPushButton::clicked, this, [this] { goToRow(rowCount() - 1); });
    connect(remove, &QPushButton::clicked, this, &RecordsBrowser::deleteCurrent);
    // An edit still open in the grid is given up.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (grid_->currentIndex().isValid()) grid_->closePersistentEditor(grid_->currentIndex());
        grid_->setFocus();
    });
    connect(history, &QPushButton::clicked, this, &RecordsBrowser::showHistory);
    connect(close, &QPushButton::clicked, this, &RecordsBrowser::reject);
    auto* rows = new QVBoxLayout;
    rows->addLayout(toolbar);
    rows->addLayout(tools);
    return rows;
}

// The query boxes with their filter hints, and the counts per type.
QGridLayout* RecordsBrowser::buildFilters()
{
    // The type box stays without entries until activate() fills it; the way box gets its entries
    // here.
    ioType_ = NamedCombo("ioTypeBox", false, this);
    ioWay_ = NamedCombo("ioWayBox", false, this);
    ioWay_->addItems(IoWayEntries());
    classBox_ = NamedLineEdit("classBox", this);
    nameBox_ = NamedLineEdit("nameBox", this);
    stationBox_ = NamedLineEdit("stationBox", this);
    dateBox_ = NamedLineEdit("dateBox", this);
    identityBox_ = NamedLineEdit("identityBox", this);
    ntpBox_ = NamedLineEdit("ntpBox", this);
    timeBox_ = NamedLineEdit("timeBox", this);
    // runQuery() pairs the same boxes with the same column names in a list of its own. A box added
    // or renamed here must be changed there too, or its hint would name another column than the
    // one searched.
    const QList<QPair<QWidget*, QString>> hints{
        {ioType_, QStringLiteral("IOTYPE")},         {classBox_, QStringLiteral("INDEX_KEY")},
        {nameBox_, QStringLiteral("Booking->NAME")}, {ioWay_, QStringLiteral("IOWay")},
        {stationBox_, QStringLiteral("DOOR")},       {dateBox_, QStringLiteral("IODATE")},
        {identityBox_, QStringLiteral("IDNO")},      {ntpBox_, QStringLiteral("NTP")},
        {timeBox_, QStringLiteral("IOTIME")}};
    for (const auto& [box, hint] : hints) {
        SetFilterHint(box, hint);
        box->setToolTip(hint);
    }
    DatePickerOptions rocDate;
    rocDate.format = QStringLiteral("YYYMMDD");
    for (QLineEdit* e : {dateBox_, ntpBox_, timeBox_})
        AttachDatePicker(e, rocDate);
    queryButton_ = NamedButton(QStringLiteral("查詢"), "queryButton", this);
    clearButton_ = NamedButton(QStringLiteral("條件清除"), "clearButton", this);
    connect(queryButton_, &QPushButton::clicked, this, &RecordsBrowser::runQuery);
    connect(clearButton_, &QPushButton::clicked, this, &RecordsBrowser::clearQuery);
    // The Enter key in a text box runs the query just as the button does.
    for (QLineEdit* e : {classBox_, nameBox_, stationBox_, dateBox_, identityBox_, ntpBox_, timeBox_})
        connect(e, &QLineEdit::returnPressed, this, &RecordsBrowser::runQuery);

    auto* filters = new QGridLayout;
    const QList<QPair<QString, QWidget*>> boxes{
        {QStringLiteral("卡別"), ioType_},          {QStringLiteral("講習編號"), classBox_},
        {QStringLiteral("姓名"), nameBox_},         {QStringLiteral("方式"), ioWay_},
        {QStringLiteral("電腦"), stationBox_},      {QStringLiteral("日期"), dateBox_},
        {QStringLiteral("學員編號"), identityBox_}, {QStringLiteral("校時"), ntpBox_},
        {QStringLiteral("時間"), timeBox_}};
    // Three pairs to a row, each a label and its box: i = 4 gives row 1, with the label in column
    // 2 and the box in column 3. The pairs fill columns 0 to 5, which leaves column 6 for the two
    // buttons.
    for (int i = 0; i < boxes.size(); ++i) {
        filters->addWidget(new QLabel(boxes[i].first, this), i / 3, (i % 3) * 2);
        filters->addWidget(boxes[i].second, i / 3, (i % 3) * 2 + 1);
    }
    filters->addWidget(queryButton_, 0, 6);
    filters->addWidget(clearButton_, 1, 6);
    auto* countRow = new QHBoxLayout;
    // One label for each of the types "0" to "5"; runQuery() writes the texts with a loop of the
    // same bounds. The type "9" (點名) has no count here.
    for (int t = 0; t < 6; ++t) {
        counts_[t] = new QLabel(this);
        counts_[t]->setObjectName(QStringLiteral("count%1").arg(t));
        countRow->addWidget(counts_[t]);
    }
    countRow->addStretch();
    // Nine boxes fill rows 0 to 2, so the counts take row 3 across all seven columns.
    filters->addLayout(countRow, 3, 0, 1, 7);
    return filters;
}

// The grid, whose corrections in place go through the rule that checks them.
void RecordsBrowser::buildGrid()
{
    QList<RowTableModel::Column> columns;
    const QStringList fields = RecordsGridFields();
    const QStringList titles = RecordsGridTitles(QStringLiteral("學員編號"));
    for (int i = 0; i < fields.size(); ++i) {
        // Corrections in place: the stored columns on view, but not the time-check flag.
        const bool editable = fields[i] == QLatin1String("DOOR") || fields[i] == QLatin1String("IODATE") ||
                              fields[i] == QLatin1String("IOTIME") || fields[i] == QLatin1String("INDEX_KEY");
        columns << RowTableModel::Column{fields[i], titles[i], editable};
    }
    model_ = new RowTableModel(columns, this);
    // The returned text is the refusal, empty when the correction was stored. `value` is a
    // reference, so the normalised form goes back to the caller: for a typed "16:25" both the
    // record and the caller get "162500".
    model_->setCommit([this](int row, const QString& field, QString& value) {
        try {
            // A wrong value never reaches the record: refused with the form it must have.
            const CorrectionCheck c = CheckRecordCorrection(field, value, classKey_);
            if (!c.error.isEmpty()) return c.error;
            // A record of a sent class: the password and the reason first, or nothing changes.
            const std::optional<SealedChange> authority = AskSealedChangeOfRecord(model_->rid(row), this);
            if (!authority) return kSealedClassText;
            value = c.value;
            UpdateRecordAudited(model_->rid(row), {{field, value}}, &*authority);
        } catch (const DbError& e) {
            // The lesson look-up, the question for the authority and the update share this
            // handler: a database error becomes a refusal of the edit instead of leaving the
            // model's callback as an exception.
            return e.text();
        }
        return QString();
    });
    connect(model_, &RowTableModel::editRefused, this, [](const QString& m) { dialogs().error(m); });
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("recordGrid"));
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grid_->verticalHeader()->hide();
    for (int c = kShownColumns; c < model_->columnCount(); ++c)
        grid_->setColumnHidden(c, true);
    // A click on a heading sorts through a new query, not in the view, so the order also holds
    // when the list is refilled later.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, &RecordsBrowser::sortBy);
    // The view gets its selection model from setModel(), so this connection has to come after it.
    // Moving between the cells of one row does not load the photograph again.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showPhoto(); });
}

// To be called after construction and before the screen is used. The class number and the types
// must be in their boxes before runQuery() reads them. The photograph setting is read here and
// kept in photos_, so a change to it shows at the next call.
void RecordsBrowser::activate()
{
    RestoreWindowGeometry(this, 30, 30, 949, 600);
    setWindowTitle(QStringLiteral("報名刷卡簽到退明細資料 版本：") + appState().EditionKind +
                   appState().VersionText);
    model_->setTitle(1, storageKind());
    classBox_->setText(classNo_);
    ioType_->clear();
    ioType_->addItems(IoTypeEntries());
    photos_ = PhotoSwitchSetting();
    photo_->setVisible(photos_);
    runQuery();
}

void RecordsBrowser::runQuery()
{
    // Set before the query is tried, so that after a failure a later change of the records runs it
    // again.
    queried_ = true;
    // Column 1 holds the identity, and its title is the kind of identity the station stores. It is
    // set with each query, so a changed setting shows without opening the screen anew.
    model_->setTitle(1, storageKind());
    const QList<FilterBox> boxes{{ioType_->currentText(), QStringLiteral("IOTYPE"), true},
                                 {classBox_->text(), QStringLiteral("INDEX_KEY")},
                                 {nameBox_->text(), QStringLiteral("Booking->NAME")},
                                 {ioWay_->currentText(), QStringLiteral("IOWay"), true},
                                 {stationBox_->text(), QStringLiteral("DOOR")},
                                 {dateBox_->text(), QStringLiteral("IODATE")},
                                 {identityBox_->text(), QStringLiteral("IDNO")},
                                 {ntpBox_->text(), QStringLiteral("NTP")},
                                 {timeBox_->text(), QStringLiteral("IOTIME")}};
    RecordsResult r;
    try {
        r = QueryRecords(boxes, classKey_, order_);
    } catch (const PresvoError& e) {
        // A failed query goes on with an empty result: the grid is cleared and does not show the
        // rows of an earlier query beside the new conditions.
        r = RecordsResult();
        dialogs().failure(e);
    }
    model_->setRows(r.rows, r.rids);
    for (int t = 0; t < 6; ++t)
        counts_[t]->setText(VioTypec(QString::number(t)) + QLatin1Char('(') + QString::number(r.counts[t]) +
                            QLatin1Char(')'));
    goToRow(0);
    // goToRow() does nothing for an empty list, and the current row may have the same number as
    // before. The photograph is therefore refreshed here instead of relying on the signal of a
    // changed row.
    showPhoto();
}

void RecordsBrowser::clearQuery()
{
    // The time-check and time boxes keep their values; the query is not run again.
    for (QLineEdit* e : {nameBox_, stationBox_, dateBox_, identityBox_})
        e->clear();
    ioType_->setCurrentIndex(0);
    ioWay_->setCurrentIndex(0);
    // The class number is put back, not emptied, so that the next query starts from this class
    // again.
    classBox_->setText(classNo_);
}

int RecordsBrowser::rowCount() const
{
    return model_->rowCount();
}

// -1 when no row is current; the callers that need a record test for it before they ask for its
// number.
int RecordsBrowser::currentRow() const
{
    return grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
}

// A row outside the list goes to the nearest end: with five rows, 7 leads to row 4 and -1 to row
// 0. An empty list has to return first, because the upper bound would be -1, below the lower one.
void RecordsBrowser::goToRow(int row)
{
    if (model_->rowCount() == 0) return;
    row = qBound(0, row, model_->rowCount() - 1);
    grid_->setCurrentIndex(model_->index(row, 0));
}

// NextRecordsSort works out the new order from the present one and the column's field. An empty
// answer leaves both the order and the list as they are. The new order stays in order_ for later
// queries, and the record in hand is found again by its number, since its row has probably moved.
void RecordsBrowser::sortBy(int column)
{
    const QString next = NextRecordsSort(order_, model_->columns().value(column).field);
    if (next.isEmpty()) return;
    order_ = next;
    const int rid = model_->rid(currentRow());
    runQuery();
    if (const int r = model_->rowOf(rid); r >= 0) goToRow(r);
}

// Nothing is deleted until the clerk has confirmed and the authority is there; declining either
// leaves the record and the list as they were. A database error is shown and also ends here,
// without a new query.
void RecordsBrowser::deleteCurrent()
{
    const int row = currentRow();
    if (row < 0) return;
    if (!ConfirmDelete()) return;
    try {
        const std::optional<SealedChange> authority = AskSealedChangeOfRecord(model_->rid(row), this);
        if (!authority) return;
        // The answer false (no such record) needs no case of its own: the query below runs either
        // way, and a record already removed at another desk drops out of the list.
        DeleteRecordAudited(model_->rid(row), &*authority);
    } catch (const DbError& e) {
        dialogs().failure(e);
        return;
    }
    runQuery();
    // The row number is kept here, not the record's number, because the record is gone. The cursor
    // lands on the record that moved up into its place, or on the new last one: after deleting row
    // 4 of rows 0 to 4, goToRow(4) goes to row 3.
    goToRow(row);
}

// The audit rows are read before the table is built, so a failure shows the error and no
// half-filled table. One audit row may give several lines, one for each column it holds that has a
// caption.
void RecordsBrowser::showHistory()
{
    const int row = currentRow();
    if (row < 0) return;
    QList<RecordAudit> rows;
    try {
        rows = RecordHistory(model_->rid(row));
    } catch (const DbError& e) {
        dialogs().failure(e);
        return;
    }
    ReadingTable t{"history",
                   QStringLiteral("異動紀錄"),
                   {QStringLiteral("時間"), QStringLiteral("電腦"), QStringLiteral("作業"),
                    QStringLiteral("欄位"), QStringLiteral("原值"), QStringLiteral("新值")},
                   {}};
    for (const AuditLine& a : AuditLines(rows))
        t.rows << QStringList{a.time, a.station, a.operation, a.field, a.oldValue, a.newValue};
    ShowReadingTable(t, this);
}

// Takes the whole class, whatever the filter boxes say. The values come from the old side of the
// audit rows, as the records themselves no longer exist. The identity is masked, while the date
// and time appear as stored, without the separators of the history. An unknown type shows as "@@@"
// and an unknown way as blank.
void RecordsBrowser::showDeletions()
{
    ReadingTable t{"deletions",
                   QStringLiteral("已刪除紀錄"),
                   {QStringLiteral("刪除時間"), QStringLiteral("電腦"), QStringLiteral("身分"),
                    QStringLiteral("日期"), QStringLiteral("時間"), QStringLiteral("卡別"),
                    QStringLiteral("方式"), QStringLiteral("原電腦"), QStringLiteral("課程")},
                   {}};
    try {
        for (const RecordAudit& a : DeletionsOf(classNo_)) {
            const auto old = [&a](const char* column) { return OldValue(a, QString::fromLatin1(column)); };
            t.rows << QStringList{a.time,
                                  a.station,
                                  MaskIdentity(old("IDNO")),
                                  old("IODATE"),
                                  old("IOTIME"),
                                  VioTypec(old("IOTYPE")),
                                  IoWayName(old("IOWay")),
                                  old("DOOR"),
                                  old("INDEX_KEY")};
        }
    } catch (const DbError& e) {
        dialogs().failure(e);
        return;
    }
    ShowReadingTable(t, this);
}

// Lists by the class number too, without regard to the filter boxes. An error while the records
// are read leaves before the table is shown.
void RecordsBrowser::showSetAside()
{
    ReadingTable t{"setAside",
                   QStringLiteral("離線重複，未匯入"),
                   {QStringLiteral("日期"), QStringLiteral("時間"), QStringLiteral("類別"),
                    QStringLiteral("身分"), QStringLiteral("離線站"), QStringLiteral("先記錄站"),
                    QStringLiteral("先記錄時間"), QStringLiteral("說明")},
                   {}};
    try {
        for (const SetAsideRecord& r : SetAsideOf(Con1(), classNo_))
            t.rows << QStringList{r.date,    r.time,         VioTypec(r.ioType), MaskIdentity(r.idno),
                                  r.station, r.firstStation, r.firstTime,        SetAsideText(r)};
    } catch (const DbError& e) {
        dialogs().failure(e);
        return;
    }
    ShowReadingTable(t, this);
}

void RecordsBrowser::saveGrid(bool spreadsheet)
{
    // The class number leads the file name, so exports of different classes do not share one:
    // "A01" gives "A01_刷卡明細".
    SaveGridAs(grid_, DataModule::exportFolder(classNo_), classNo_ + QStringLiteral("_刷卡明細"), spreadsheet,
               {QStringLiteral("RID")});
}

void RecordsBrowser::showPhoto()
{
    const int row = currentRow();
    // With photographs switched off or no current row, the file name and the picture are cleared
    // together, so neither is left over from a record shown before.
    if (!photos_ || row < 0) {
        photoFile_.clear();
        photo_->clear();
        return;
    }
    const QString file = PhotoOfRecord(classKey_, model_->rid(row));
    if (file.isEmpty()) return;
    photoFile_ = file;
    const QImage image = LoadPhoto(photoFile_, photo_->size());
    // The picture is fitted into the label without distortion: one of 480 by 480 becomes 90 by 90
    // in the small label of 120 by 90, and the label's alignment centres it.
    photo_->setPixmap(
        QPixmap::fromImage(image.scaled(photo_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void RecordsBrowser::togglePhotoSize()
{
    photo_->setFixedSize(photo_->width() > 150 ? kSmallPhoto : kLargePhoto);
    // Loaded again for the new size: enlarging the pixmap already on view would give a coarse
    // picture.
    showPhoto();
}

bool RecordsBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == photo_ && event->type() == QEvent::MouseButtonDblClick) {
        togglePhotoSize();
        // The double click ends here; other events, and those of other objects, go on to QDialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The close button, the Esc key and the window's own close box all arrive here, so the geometry
// that activate() restores is saved on each of these ways out. It is saved before QDialog hides
// the window.
void RecordsBrowser::reject()
{
    SaveWindowGeometry(this);
    QDialog::reject();
}
