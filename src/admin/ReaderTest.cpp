/*
 * Collects the key presses of a swipe with their times and, at the end key, shows what HearReader
 * makes of them. The label holds the focus and the dialog filters its events, so each key press it
 * receives is used up here and reaches no button.
 */
#include "ReaderTest.h"

#include "common/FormWidgets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ReaderTestDialog::ReaderTestDialog(int gapLimitMs, QString prefix, bool tabEnds, QWidget* parent)
    : QDialog(parent), gapLimitMs_(gapLimitMs), prefix_(std::move(prefix)), tabEnds_(tabEnds)
{
    setObjectName(QStringLiteral("ReaderTestDlg"));
    setWindowTitle(QStringLiteral("測試讀卡機"));
    // The station leaves this box's keys to it: the swipe is heard here, not recorded.
    setProperty("takesSwipes", true);
    auto* ask = new QLabel(QStringLiteral("請在讀卡機刷一張卡"), this);
    heard_ = new QLabel(QStringLiteral("尚未聽到"), this);
    heard_->setObjectName(QStringLiteral("heard"));
    heard_->setFocusPolicy(Qt::StrongFocus);
    heard_->setAccessibleName(QStringLiteral("聽到的內容"));
    heard_->setMinimumWidth(420);
    heard_->installEventFilter(this);
    auto* close = NamedButton(QStringLiteral("離開"), "closeButton", this);
    // Without focus of its own, the button cannot take the keyboard from the label by a click or
    // Tab.
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ask);
    layout->addWidget(heard_);
    layout->addWidget(close, 0, Qt::AlignRight);
    heard_->setFocus();
    since_.start();
}

QString ReaderTestDialog::heard() const
{
    return heard_->text();
}

bool ReaderTestDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != heard_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // An event without a timestamp takes its time from the timer the constructor started.
    const qint64 at = key->timestamp() != 0 ? qint64(key->timestamp()) : since_.elapsed();
    const bool ends = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                      (tabEnds_ && key->key() == Qt::Key_Tab);
    if (ends) {
        // The end key is stored as a null character with its own time, and the list is emptied for
        // the next swipe.
        keys_.append({QChar(), at});
        heard_->setText(HearReader(keys_, gapLimitMs_, prefix_, tabEnds_).text);
        keys_.clear();
        return true;
    }
    // Keys that give no single character, such as Shift, are dropped.
    if (key->text().size() == 1) keys_.append({key->text().at(0), at});
    return true;
}
