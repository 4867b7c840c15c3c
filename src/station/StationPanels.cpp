/*
 * Builds and paints the station's three outcome surfaces: a banner inside the window, a notice
 * floating over a covering screen, and a list to pick a person from. Banner and notice share one
 * colour table, paintFor(), so an outcome looks the same in both. The banner refits its type
 * whenever its text, size or note space changes. The pick list keeps its people in the order of
 * its rows, and a click or Enter turns a row number back into an ID, sent out by signal with the
 * identity way it was offered for.
 */
#include "StationPanels.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

void PaintPanel(QWidget* w, const QColor& background, const QColor& text)
{
    // A child widget does not paint its Window colour unless this is on, so the palette alone
    // would not show.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    w->setPalette(p);
}

ResultBanner::ResultBanner(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("resultBanner"));
    setAccessibleName(QStringLiteral("簽到結果"));
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    hide();
}

// Static, so that CoverNotice can take the same colours without being a banner.
void ResultBanner::paintFor(QWidget* w, Kind kind)
{
    switch (kind) {
    case Kind::Recorded:
        PaintPanel(w, QColor(0x1B, 0x7A, 0x2F), Qt::white);
        break;
    case Kind::Duplicate:
        PaintPanel(w, QColor(0xFF, 0xB3, 0x00), Qt::black);
        break;
    case Kind::Refused:
        PaintPanel(w, QColor(0xC6, 0x28, 0x28), Qt::white);
        break;
    case Kind::Ready:
        PaintPanel(w, QColor(0x5A, 0x5F, 0x66), Qt::white);
        break;
    }
}

// The text must be set before fit(), which measures text() and would otherwise size the type for
// the previous outcome.
void ResultBanner::showResult(Kind kind, const QString& text)
{
    kind_ = kind;
    paintFor(this, kind);
    setText(text);
    fit();
    show();
    raise();
}

// kind_ is left as it was, so kind() still answers with the last outcome after the banner is
// hidden.
void ResultBanner::clearResult()
{
    clear();
    hide();
}

void ResultBanner::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

// The bottom margin moves the centred text up, and fit() takes the same pixels off the height it
// may fill; the two must stay equal or the text runs under the note.
void ResultBanner::setNoteSpace(int pixels)
{
    noteSpace_ = pixels;
    setContentsMargins(0, 0, 0, pixels);
    fit();
}

void ResultBanner::fit()
{
    // As large as the banner allows: each line fits its width, all lines its height (above a note).
    const QStringList lines = text().split(QLatin1Char('\n'));
    QFont f = font();
    f.setBold(true);
    const int height = this->height() - noteSpace_;
    // The search starts at two thirds of each line's share of the height. With 120 pixels, a note
    // of 36 and two lines, 84 * 2 / 6 gives 28. It then goes down a pixel at a time, and 12 is the
    // floor, taken without measuring; word wrap helps there with a line that is too wide.
    int size = qMax(12, height * 2 / (3 * static_cast<int>(qMax<qsizetype>(1, lines.size()))));
    for (; size > 12; --size) {
        f.setPixelSize(size);
        const QFontMetrics m(f);
        int widest = 0;
        for (const QString& l : lines)
            widest = qMax(widest, m.horizontalAdvance(l));
        if (widest <= width() - 16 && m.lineSpacing() * lines.size() <= height - 8) break;
    }
    f.setPixelSize(size);
    setFont(f);
}

CoverNotice::CoverNotice(QWidget* station) : QLabel(station)
{
    setObjectName(QStringLiteral("coverNotice"));
    setAccessibleName(QStringLiteral("簽到結果"));
    // Clicks go through it to the screen below.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                   Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput);
    // With the flags above, this keeps the keyboard focus in the covering screen when the notice
    // appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    setMargin(8);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(22);
    setFont(f);
    hide();
}

void CoverNotice::showOver(QWidget* cover, ResultBanner::Kind kind, const QString& text)
{
    ResultBanner::paintFor(this, kind);
    setText(text);
    // The text is already set here because heightForWidth() depends on it. The width is half the
    // cover's, held between 240 and 520: a cover 1000 wide gives 500, one 400 wide gives 240.
    const QRect area = cover->frameGeometry();
    const int width = qBound(240, area.width() / 2, 520);
    resize(width, heightForWidth(width));
    // At the top of the covering screen, where its own fields are least likely.
    move(area.x() + (area.width() - width) / 2, area.y() + 8);
    show();
    raise();
}

PickPanel::PickPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pickPanel"));
    setFrameShape(QFrame::Box);
    PaintPanel(this, QColor(0xFF, 0xF4, 0xC8), Qt::black);
    caption_ = new QLabel(QStringLiteral("請選擇學員"), this);
    caption_->setObjectName(QStringLiteral("pickCaption"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("pickList"));
    list_->setAccessibleName(caption_->text());
    // A click chooses; the keyboard reaches the list only when someone moves there on purpose.
    list_->setFocusPolicy(Qt::ClickFocus);
    list_->installEventFilter(this);
    auto* close = new QPushButton(QStringLiteral("取消"), this);
    close->setObjectName(QStringLiteral("pickClose"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(list_->row(item)); });
    connect(close, &QPushButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(caption_);
    layout->addWidget(list_, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    hide();
}

// Row i of the list must stand for people_[i], as choose() looks the ID up by row, so the two are
// always replaced together.
void PickPanel::offer(const QList<QPair<QString, QString>>& people, const QString& ioWay)
{
    people_ = people;
    ioWay_ = ioWay;
    list_->clear();
    for (int i = 0; i < people.size(); ++i) {
        auto* item = new QListWidgetItem(people[i].first, list_);
        item->setData(Qt::AccessibleTextRole, people[i].first);
    }
    show();
    raise();
}

void PickPanel::choose(int row)
{
    // currentRow() is -1 when no row is current, so Enter then does nothing and the panel stays
    // open.
    if (row < 0 || row >= people_.size()) return;
    // A copy, so the person stays valid if a slot of chosen() offers a new list. This path does
    // not emit closed(); that signal means leaving without a choice.
    const auto person = people_[row];
    hide();
    emit chosen(person.second, ioWay_);
}

bool PickPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Works only while the list has the focus. Returning true keeps Enter and Escape from the
    // list's own handling and from the widgets above it.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            choose(list_->currentRow());
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            emit closed();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
