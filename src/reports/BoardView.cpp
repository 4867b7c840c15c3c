#include "BoardView.h"

#include "ReportPainter.h"
#include "common/AppState.h"
#include "common/Changes.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Dialogs.h"
#include "common/Files.h"
#include "common/FormWidgets.h"
#include "common/Spreadsheet.h"
#include "common/Sql.h"
#include "data/ClassKey.h"
#include "data/DataModule.h"

#include <QChart>
#include <QChartView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

using namespace reports;

namespace
{
Dialogs& dialogs()
{
    return *appState().dialogs;
}

QTableWidget* readingGrid(const char* name, const QStringList& headers, QWidget* parent)
{
    auto* g = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setHorizontalHeaderLabels(headers);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

void fill(QTableWidget* g, const QList<QStringList>& rows)
{
    g->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            g->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    g->resizeColumnsToContents();
}

QColor stateColour(BoardState s)
{
    switch (s) {
    case BoardState::Absent:
        return QColor(0xF8, 0xD7, 0xD7);
    case BoardState::Late:
    case BoardState::LeftEarly:
    case BoardState::OnlyOut:
        return QColor(0xFF, 0xE9, 0xB3);
    case BoardState::In:
        return QColor(0xDC, 0xEE, 0xFF);
    case BoardState::Out:
        return QColor(0xDD, 0xF3, 0xDD);
    }
    return {};
}

// Nothing of the board takes the keyboard: the desk's entry field keeps it.
void keepOffKeyboard(QWidget* w)
{
    w->setFocusPolicy(Qt::NoFocus);
    for (QWidget* c : w->findChildren<QWidget*>())
        c->setFocusPolicy(Qt::NoFocus);
}
} // namespace

BoardView::BoardView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("boardView"));
    // The program's own colours, whatever the window it opens over paints.
    QPalette own = QGuiApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base,
                                           QPalette::Text, QPalette::Button, QPalette::ButtonText})
        own.setColor(role, own.color(role)); // set, so that nothing of the parent's shows through
    setPalette(own);
    setAutoFillBackground(true);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("boardTitle"));
    counts_ = new QLabel(this);
    counts_->setObjectName(QStringLiteral("boardCounts"));
    QFont big = counts_->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    counts_->setFont(big);
    window_ = new QLabel(this);
    window_->setObjectName(QStringLiteral("boardWindow"));
    notOut_ = new QLabel(this);
    notOut_->setObjectName(QStringLiteral("boardNotOut"));
    notOut_->setWordWrap(true);
    refusedCount_ = new QLabel(this);
    refusedCount_->setObjectName(QStringLiteral("boardRefusedCount"));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("boardTabs"));
    tabs_->addTab(buildListTab(), QStringLiteral("名單"));
    tabs_->addTab(buildExceptionsTab(), QStringLiteral("拒絕與離線重複"));
    tabs_->addTab(buildChartTab(), QStringLiteral("到場曲線"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(title_);
    layout->addWidget(counts_);
    auto* line = new QHBoxLayout;
    line->addWidget(window_);
    line->addStretch();
    line->addWidget(refusedCount_);
    layout->addLayout(line);
    layout->addWidget(notOut_);
    layout->addWidget(tabs_, 1);
    keepOffKeyboard(this);
    later_.setSingleShot(true);
    later_.setInterval(30);
    connect(&later_, &QTimer::timeout, this, &BoardView::refresh);
    connect(&ChangeHub::instance(), &ChangeHub::changed, this, &BoardView::changed);
}

BoardView::~BoardView() = default;

QWidget* BoardView::buildListTab()
{
    auto* page = new QWidget(this);
    grid_ = readingGrid("boardGrid",
                        {QStringLiteral("姓名"), QStringLiteral("身分證字號"), QStringLiteral("狀態"),
                         QStringLiteral("簽到"), QStringLiteral("站"), QStringLiteral("簽退"),
                         QStringLiteral("站"), QStringLiteral("備註")},
                        page);
    // The names take the room left over, not an empty column at the end.
    grid_->horizontalHeader()->setStretchLastSection(false);
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("未到名單："), page));
    const struct {
        const char* caption;
        const char* name;
        const char* suffix;
    } saves[] = {{"存成 PDF", "absenteesPdfButton", ".pdf"},
                 {"存成 CSV", "absenteesCsvButton", ".csv"},
                 {"存成 Excel", "absenteesXlsxButton", ".xlsx"}};
    auto* print = NamedButton(QStringLiteral("列印"), "absenteesPrintButton", page);
    connect(print, &QPushButton::clicked, this, &BoardView::printAbsentees);
    buttons->addWidget(print);
    for (const auto& s : saves) {
        auto* b = NamedButton(QString::fromUtf8(s.caption), s.name, page);
        const QString suffix = QString::fromLatin1(s.suffix);
        connect(b, &QPushButton::clicked, this, [this, suffix] { saveAbsentees(suffix); });
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    return page;
}

QWidget* BoardView::buildExceptionsTab()
{
    auto* page = new QWidget(this);
    refusals_ = readingGrid(
        "boardRefusals",
        {QStringLiteral("時間"), QStringLiteral("站"), QStringLiteral("輸入"), QStringLiteral("原因")}, page);
    setAside_ = readingGrid("boardSetAside",
                            {QStringLiteral("姓名"), QStringLiteral("身分證字號"), QStringLiteral("離線站"),
                             QStringLiteral("說明")},
                            page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("近 15 分鐘拒絕的刷卡"), page));
    layout->addWidget(refusals_, 1);
    layout->addWidget(new QLabel(QStringLiteral("離線重複，未匯入"), page));
    layout->addWidget(setAside_, 1);
    return page;
}

QWidget* BoardView::buildChartTab()
{
    chart_ = new QChartView(new QChart, this);
    chart_->setObjectName(QStringLiteral("boardChart"));
    chart_->setRenderHint(QPainter::Antialiasing);
    return chart_;
}

void BoardView::setLesson(const BoardLesson& lesson, const QString& identityColumn, const QString& connection)
{
    lesson_ = lesson;
    identityColumn_ = identityColumn;
    connection_ = connection;
    refresh();
}

void BoardView::showNone(const QString& why)
{
    lesson_ = BoardLesson{};
    board_ = Board{};
    title_->clear();
    counts_->setText(why);
    window_->clear();
    refusedCount_->clear();
    renderRows();
    renderExceptions();
    renderChart();
    refusedCount_->clear();
}

void BoardView::connectionChanged()
{
    reader_.forgetRegistrants();
    refresh();
}

void BoardView::changed(const DataChange& c)
{
    static const QStringList followed{QStringLiteral("PSIO"), QStringLiteral("Booking"),
                                      QStringLiteral("SwipeRefusal"), QStringLiteral("SetAside")};
    if (!hasLesson() || (!c.table.isEmpty() && !followed.contains(c.table))) return;
    if (!c.concerns(lesson_.classKey, lesson_.lessonKey)) return;
    // A registrant added, changed or removed, or a change not known: the registrants too.
    if (c.table.isEmpty() || c.table == QLatin1String("Booking")) reader_.forgetRegistrants();
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    if (!later_.isActive()) later_.start();
}

void BoardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale_) refresh();
}

void BoardView::refresh()
{
    if (!hasLesson()) return;
    stale_ = false;
    try {
        board_ = reader_.read(QSqlDatabase::database(connection_, false), lesson_, identityColumn_, Now());
    } catch (const DbError& e) {
        counts_->setText(QStringLiteral("看板無法讀取：") + e.text());
        return;
    }
    ++refreshes_;
    title_->setText(lesson_.subject + QStringLiteral("  ") + RocToGregorian(lesson_.rocDay) +
                    QStringLiteral("  ") + lesson_.start + QStringLiteral("–") + lesson_.end);
    counts_->setText(BoardCountsText(board_));
    window_->setText(CheckOutWindowText(board_));
    renderRows();
    renderExceptions();
    renderChart();
    emit refreshed();
}

void BoardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // On a 1280×1024 screen (the board some 930 pixels high): counts 48 pixels and more, names 24,
    // readable from 3 m.
    const int h = height();
    QFont counts = counts_->font();
    counts.setPixelSize(qMax(20, h * 52 / 1000));
    counts_->setFont(counts);
    QFont rows = grid_->font();
    rows.setPixelSize(qMax(12, h * 26 / 1000));
    grid_->setFont(rows);
    grid_->horizontalHeader()->setFont(rows);
    QFont text = title_->font();
    text.setPixelSize(qMax(12, h * 24 / 1000));
    for (QLabel* l : {title_, window_, notOut_, refusedCount_})
        l->setFont(text);
    grid_->resizeColumnsToContents();
    grid_->resizeRowsToContents();
}

void BoardView::renderRows()
{
    QList<QStringList> rows;
    for (const BoardRow& r : board_.rows) {
        QStringList notes;
        if (r.late && r.state != BoardState::Late) notes << QStringLiteral("遲到");
        if (r.pending) notes << QStringLiteral("待上傳");
        rows << QStringList{r.name,    r.shown,      BoardStateName(r.state),         r.inTime, r.inStation,
                            r.outTime, r.outStation, notes.join(QStringLiteral("、"))};
    }
    fill(grid_, rows);
    grid_->resizeRowsToContents();
    // The notes' column only when a row has one: no empty column takes the width.
    bool anyNote = false;
    for (const QStringList& r : rows)
        anyNote = anyNote || !r.last().isEmpty();
    grid_->setColumnHidden(7, !anyNote);
    for (int r = 0; r < board_.rows.size(); ++r)
        for (int c = 0; c < grid_->columnCount(); ++c)
            grid_->item(r, c)->setBackground(stateColour(board_.rows[r].state));
    QStringList names;
    for (const BoardRow* r : board_.notOutRows())
        names << r->name;
    notOut_->setVisible(!names.isEmpty());
    notOut_->setText(QStringLiteral("未簽退（%1）：").arg(CheckOutWindowText(board_)) +
                     names.join(QStringLiteral("、")));
    notOut_->setStyleSheet(
        board_.minutesLeft >= 0 && board_.minutesLeft <= 15 ? QStringLiteral("color: #B00000") : QString());
}

void BoardView::renderExceptions()
{
    QList<QStringList> refused;
    for (const RefusedSwipe& r : board_.refusals)
        refused << QStringList{r.at.mid(11), r.station, r.shown, r.reason};
    fill(refusals_, refused);
    QHash<QString, const BoardRow*> byId;
    for (const BoardRow& r : board_.rows)
        byId.insert(r.identity, &r);
    QList<QStringList> aside;
    for (const SetAsideRecord& r : board_.setAside) {
        const BoardRow* who = byId.value(r.idno.trimmed());
        aside << QStringList{who ? who->name : QString(), who ? who->shown : MaskIdentity(r.idno), r.station,
                             SetAsideText(r)};
    }
    fill(setAside_, aside);
    refusedCount_->setText(QStringLiteral("近 15 分鐘拒絕 %1 筆 · 離線重複 %2 筆")
                               .arg(board_.refusals.size())
                               .arg(board_.setAside.size()));
}

void BoardView::renderChart()
{
    QChart* chart = chart_->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes())
        chart->removeAxis(a);
    auto* perMinute = new QLineSeries;
    perMinute->setName(QStringLiteral("每分鐘簽到"));
    auto* total = new QLineSeries;
    total->setName(QStringLiteral("累計到場"));
    int sum = 0, top = 1;
    for (int i = 0; i < board_.arrivals.size(); ++i) {
        perMinute->append(board_.firstMinute + i, board_.arrivals[i]);
        total->append(board_.firstMinute + i, sum += board_.arrivals[i]);
        top = std::max(top, board_.arrivals[i]);
    }
    const auto axis = [](const QString& title, double lo, double hi, int ticks) {
        auto* a = new QValueAxis;
        a->setTitleText(title);
        a->setLabelFormat(QStringLiteral("%d"));
        a->setRange(lo, hi);
        a->setTickCount(ticks);
        return a;
    };
    const int last = std::max(board_.firstMinute + static_cast<int>(board_.arrivals.size()) - 1, 10);
    const int first = std::min(board_.firstMinute, -10);
    QValueAxis* x = axis(QStringLiteral("距上課時間（分鐘）"), first, last, 11);
    QValueAxis* y = axis(QStringLiteral("每分鐘簽到人數"), 0, top, std::min(top, 10) + 1);
    const int people = std::max(board_.expected, 1);
    QValueAxis* y2 = axis(QStringLiteral("累計到場人數"), 0, people, std::min(people, 10) + 1);
    chart->addSeries(perMinute);
    chart->addSeries(total);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(y2, Qt::AlignRight);
    perMinute->attachAxis(x);
    perMinute->attachAxis(y);
    total->attachAxis(x);
    total->attachAxis(y2);
    chart->legend()->show();
    chart->setTitle(QStringLiteral("到場曲線"));
}

void BoardView::printAbsentees()
{
    if (!hasLesson()) return;
    if (appState().preview) appState().preview->show(AbsenteeReport(board_), this);
}

QString BoardView::saveAbsentees(const QString& suffix)
{
    if (!hasLesson()) return {};
    const QString folder = DataModule::exportFolder(ClassKey(lesson_.classKey).classNumber());
    const QString file = folder + QLatin1Char('/') + AbsenteeBaseName(board_) + suffix;
    const AbsenteeTable t = AbsenteesOf(board_);
    QString error;
    if (folder.isEmpty() || !ForceFolder(folder))
        error = QStringLiteral("無法建立資料夾：") + folder;
    else if (suffix == QLatin1String(".pdf"))
        error = WriteReportPdf(AbsenteeReport(board_), file);
    else if (suffix == QLatin1String(".csv")
                 ? !WriteCsvFile(file, t.header, t.rows, QStringLiteral(","))
                 : !WriteSpreadsheet(file, QStringLiteral("未到名單"), t.header, t.rows,
                                     NumberColumns(t.header, {QStringLiteral("序號")})))
        error = QStringLiteral("無法寫入檔案：") + file;
    if (!error.isEmpty()) {
        dialogs().error(error);
        return {};
    }
    dialogs().message(QStringLiteral("已存檔：") + file);
    return file;
}
