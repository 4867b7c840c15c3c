// The class editor's pages: the list with its query boxes, and the single class's form.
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
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds the query boxes, their buttons and the list on one page. grid_ is only placed here, so it
// has to exist before this runs; the other widgets of the page are made on the way.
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
    // Enter in one of the three date boxes runs the query at once, the same slot as the 查詢 button.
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
    // The page opens with the single date box showing and the range pair hidden; the button made
    // next calls toggleDateMode to change between them.
    qryDateFrom_->hide();
    qryDateTo_->hide();
    dateLabel_ = NamedButton(QStringLiteral("日期"), "dateLabel", page);
    // A flat button reads like the plain captions beside it but can still be clicked and reached
    // by keyboard.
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
    // The name box spans grid columns 3 to 5, so its right edge meets that of the teacher box in
    // the row below.
    boxes->addWidget(qryCourse_, 0, 3, 1, 3);
    boxes->addWidget(dateLabel_, 1, 0);
    // The three date boxes share one grid cell through a layout of their own. Hidden widgets take
    // no room in a layout, so either the single box or the pair fills the cell and the other
    // captions stay where they are.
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
    // The stretch takes the spare width, which keeps the buttons at the left and the row count at
    // the right edge.
    actions->addStretch();
    actions->addWidget(countLabel_);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(boxes);
    layout->addLayout(actions);
    // Stretch factor 1 gives the list all the spare height; the query rows keep their natural
    // size.
    layout->addWidget(grid_, 1);
    // The list gets a function instead of the pointer: service_ starts as null, and the lambda
    // reads the member each time it is called, so a service set after the page was built is still
    // found.
    classList_ = new ServiceClassList(page, [this] { return service_; });
}

// The order matters. createFields makes form_ and the widgets that buildForm puts into the grid,
// and connectEditing needs both. Connecting last also means that the signals sent while the combo
// boxes get their first items reach no edit handler of this class.
void ClassEditor::buildSinglePage(QWidget* page)
{
    createFields(page);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(buildForm(page), 1);
    layout->addLayout(buildActionPanel(page));
    connectEditing();
}

// The single class's fields.
void ClassEditor::createFields(QWidget* page)
{
    // form_ comes first, because the bound fields below are asked from it by column name. Those
    // names must be the ones in the column table of ClassRules.cpp. 需要報名 and the content text have
    // no box in that table, so they are made by hand further down.
    form_ = std::make_unique<FormBinder<ClassRow>>(page, ClassForm());
    courseId_ = form_->line("CourseId");
    courseIdHint_ = new QLabel(page);
    echelon_ = form_->line("Echelon");
    // Two characters are enough: PrepareClassForSave rewrites the batch as two digits before it is
    // stored.
    echelon_->setMaxLength(2);
    course_ = form_->line("Course");
    // Read-only stops typing only; code can still set the name when a row is shown.
    course_->setReadOnly(true);
    dateStart_ = form_->line("DateStart");
    dateEnd_ = form_->line("DateEnd");
    DatePickerOptions startOptions;
    // A date put in by the picker has to open an edit just as typed text does, so the picker is
    // given ensureEditing as its hook.
    startOptions.beforeEdit = [this] { ensureEditing(); };
    AttachDatePicker(dateStart_, startOptions);
    // A copy of the start options, so the end date keeps the same beforeEdit hook; only the
    // double-click rule is added to it.
    DatePickerOptions endOptions = startOptions;
    // A double click that would end the class before it starts puts the start date instead.
    endOptions.adjustDoubleClick = [this](const QString& date) {
        // The dates are compared as text, which gives calendar order because year, month and day
        // stand in that order with leading zeros. With the start at 2024/05/10, a pick of
        // 2024/05/08 becomes 2024/05/10 and 2024/05/12 stays. An empty start changes nothing,
        // since no text sorts before the empty one.
        return date < dateStart_->text() ? dateStart_->text() : date;
    };
    AttachDatePicker(dateEnd_, endOptions);
    periodButton_ = NamedButton(QStringLiteral("期間日期"), "periodButton", page);
    connect(periodButton_, &QPushButton::clicked, this, &ClassEditor::openPeriodSelector);
    timeStart_ = form_->combo("TimeStart");
    timeEnd_ = form_->combo("TimeEnd");
    place_ = form_->combo("Place");
    charge_ = form_->combo("Charge");
    teacher_ = form_->line("Teacher");
    teacherId_ = form_->line("TeacherId");
    teacherId_->setMaxLength(10);
    totHours_ = form_->combo("TotHours");
    // Text and item data are the same string, so an entry can be found by either. The hours are
    // kept as text in the row, not as a number.
    for (int i = 0; i <= 9; ++i)
        totHours_->addItem(QString::number(i), QString::number(i));
    cno4_ = form_->combo("CNo4");
    cno4Name_ = new QLabel(page);
    cno4Name_->setObjectName(QStringLiteral("cno4Name"));
    cno2_ = form_->combo("CNo2");
    // The blank first entry lets a class be neither required nor elective.
    for (const QString& s : {QString(), QStringLiteral("必修"), QStringLiteral("選修")})
        cno2_->addItem(s, s);
    signer_ = form_->combo("Signer");
    // There is no blank entry here, unlike CNo2: the choice is between these two texts.
    // NewClassDefaults falls back to 外部, so a change of the wording has to be made there too.
    for (const QString& s : {QStringLiteral("內部"), QStringLiteral("外部")})
        signer_->addItem(s, s);
    bookin_ = new QCheckBox(QStringLiteral("需要報名"), page);
    bookin_->setObjectName(QStringLiteral("bookin"));
    content_ = new QPlainTextEdit(page);
    content_->setObjectName(QStringLiteral("courseContent"));
}

// The fields in their rows, with the check-in kinds.
QGridLayout* ClassEditor::buildForm(QWidget* page)
{
    // The position in this array is the index into signType_, while the object names count from 1:
    // 簽到 is signType_[0] and is named signType1, 晚退 is signType_[5] and is named signType6. A new
    // order here would change what each box stands for.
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
    // A field of the binding table with its label; the screen's own boxes with a label of theirs.
    auto field = [&](const char* column, int col = 0, int span = 1) {
        // One field takes two grid columns, the label at col * 2 and the box right after it, and
        // span counts grid columns of the box alone. Echelon with col 2 lands in columns 4 and 5;
        // Course with span 5 fills columns 1 to 5. The row is taken by reference, so each ++r
        // below moves the fields that follow.
        form->addWidget(form_->label(column), r, col * 2);
        form->addWidget(form_->box(column), r, col * 2 + 1, 1, span);
    };
    field("CourseId");
    classNoLabel_ = form_->label("CourseId");
    classNoLabel_->setObjectName(QStringLiteral("classNoLabel"));
    // The hint uses grid column 2, where a second field would have its label. That place is free
    // because Echelon is put in the third pair.
    form->addWidget(courseIdHint_, r, 2);
    field("Echelon", 2);
    ++r;
    field("Course", 0, 5);
    ++r;
    field("DateStart");
    field("DateEnd", 1);
    // Column 4 is the first one free after the two date pairs in columns 0 to 3.
    form->addWidget(periodButton_, r, 4);
    ++r;
    field("TimeStart");
    field("TimeEnd", 1);
    ++r;
    field("Place");
    field("Charge", 1);
    ++r;
    field("Teacher");
    field("TeacherId", 1);
    ++r;
    field("TotHours");
    field("Signer", 1);
    form->addWidget(bookin_, r, 4);
    ++r;
    field("CNo4");
    // The name of the chosen code covers columns 2 and 3, the room of a second field, so CNo2 goes
    // into the third pair.
    form->addWidget(cno4Name_, r, 2, 1, 2);
    field("CNo2", 2);
    ++r;
    form->addWidget(new QLabel(QStringLiteral("刷卡種類"), page), r, 0);
    form->addLayout(signBox, r, 1, 1, 5);
    ++r;
    form->addWidget(signNote, r, 1, 1, 5);
    ++r;
    form->addWidget(new QLabel(QStringLiteral("內容"), page), r, 0);
    form->addWidget(content_, r, 1, 1, 5);
    // Extra width goes to the boxes of the first two pairs; the label columns and the third pair
    // keep their own size.
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    return form;
}

// The buttons of the class: check-in, its screens, the exchange with the web service.
QVBoxLayout* ClassEditor::buildActionPanel(QWidget* page)
{
    // Each button calls its slot directly and is not kept, except markButton_, which other code
    // has to show or hide.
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
    auto* board = NamedButton(QStringLiteral("出席看板"), "boardButton", page);
    connect(board, &QPushButton::clicked, this, &ClassEditor::openBoard);
    auto* review = NamedButton(QStringLiteral("相片審查"), "reviewButton", page);
    connect(review, &QPushButton::clicked, this, &ClassEditor::openReview);
    auto* check = NamedButton(QStringLiteral("【驗自然人憑證】"), "identityButton", page);
    connect(check, &QPushButton::clicked, this, &ClassEditor::identityCheck);
    // This one fetches records from the web service; recordsBrowser above opens the screen for the
    // records of the class.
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
    // Hidden at the start, like the progress label and bar below. All three are still added to the
    // panel, where they take no room until they are shown.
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
    panel->addWidget(board);
    panel->addWidget(review);
    panel->addWidget(check);
    panel->addWidget(records);
    panel->addWidget(recordUpload);
    panel->addWidget(rollCallUpload);
    panel->addWidget(send);
    panel->addWidget(markButton_);
    panel->addWidget(progressLabel_);
    panel->addWidget(uploadBar_);
    // The stretch at the end keeps the buttons together at the top when the window grows.
    panel->addStretch();
    return panel;
}

// Ties the fields to the editing state. The point to watch is which signals also fire when code
// fills the form: those need the loading_ check, the ones sent by a user's click do not.
void ClassEditor::connectEditing()
{
    // Typing into a field starts editing (and, on an empty list, a new class).
    form_->onEdited(this, [this] { ensureEditing(); });
    // Follows every change of the code, also when a row is shown, and starts no edit itself. The
    // name is whatever comes after the first space of the entry: "A1 Fire drill" gives "Fire
    // drill", and an entry without a space empties the label.
    connect(cno4_, &QComboBox::currentIndexChanged, this, [this] {
        const QString name = cno4_->currentText().section(QLatin1Char(' '), 1);
        cno4Name_->setText(name);
    });
    // clicked is not sent by setChecked, so showing a row cannot start an edit here.
    connect(bookin_, &QCheckBox::clicked, this, [this] { ensureEditing(); });
    // textChanged is sent for text set by code as well. Without the loading_ check, merely
    // scrolling to another class would open an edit.
    connect(content_, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_) ensureEditing();
    });
    // editingFinished comes on Enter or when the box is left, not at each key, so a half-typed
    // date is not judged.
    for (QLineEdit* d : {dateStart_, dateEnd_})
        connect(d, &QLineEdit::editingFinished, this, &ClassEditor::checkPeriodLength);
    // The filter sits on the inner line edit because that is where the keys and the focus go.
    // lineEdit() is null unless the combo box is editable, so both times must stay EditableCombo
    // in the column table.
    timeStart_->lineEdit()->installEventFilter(this);
    timeEnd_->lineEdit()->installEventFilter(this);
}
