/*
 * Lets the user tick days in a check list, one by one or through quick buttons. days_ keeps the
 * days as they were given, while the current ticks live in the list's items; days() joins the two
 * by position. A quick button takes that result, changes it and has show() rebuild the list.
 * Nothing is handed back on closing: the caller reads days() afterwards.
 */
#include "PeriodDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

PeriodDialog::PeriodDialog(QList<PeriodDay> days, QWidget* parent) : QDialog(parent), days_(std::move(days))
{
    setObjectName(QStringLiteral("PeriodDialog"));
    setWindowTitle(QStringLiteral("期間日期"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("dayList"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("countText"));

    auto* quick = new QGridLayout;
    struct Quick {
        const char* caption;
        const char* name;
        std::function<void(QList<PeriodDay>&)> change;
    };
    // TickExactly drops other ticks, TickAlso keeps them: with Mondays ticked, " 2.4" leaves
    // Tuesdays and Thursdays, while "2" leaves Mondays and Tuesdays.
    const Quick buttons[] = {
        {"全選", "allButton", [](QList<PeriodDay>& d) { TickAll(d, true); }},
        {"全刪", "noneButton", [](QList<PeriodDay>& d) { TickAll(d, false); }},
        {"1.3.5", "mwfButton", [](QList<PeriodDay>& d) { TickExactly(d, QStringLiteral("135")); }},
        {" 2.4", "ttButton", [](QList<PeriodDay>& d) { TickExactly(d, QStringLiteral("24")); }},
        {"工作日", "workdayButton", [](QList<PeriodDay>& d) { TickExactly(d, QStringLiteral("12345")); }},
        {"1", "day1Button", [](QList<PeriodDay>& d) { TickAlso(d, QStringLiteral("1")); }},
        {"2", "day2Button", [](QList<PeriodDay>& d) { TickAlso(d, QStringLiteral("2")); }},
        {"3", "day3Button", [](QList<PeriodDay>& d) { TickAlso(d, QStringLiteral("3")); }},
        {"4", "day4Button", [](QList<PeriodDay>& d) { TickAlso(d, QStringLiteral("4")); }},
        {"5", "day5Button", [](QList<PeriodDay>& d) { TickAlso(d, QStringLiteral("5")); }},
    };
    int i = 0;
    for (const Quick& q : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(q.caption), this);
        b->setObjectName(QString::fromLatin1(q.name));
        // Keeps Enter from pressing a quick button, which a push button in a QDialog otherwise
        // allows.
        b->setAutoDefault(false);
        // Copied because buttons[] ends with the constructor, while the click handler lives on.
        const auto change = q.change;
        connect(b, &QPushButton::clicked, this, [this, change] { apply(change); });
        quick->addWidget(b, i / 5, i % 5);
        ++i;
    }
    auto* ok = new QPushButton(QStringLiteral("oK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* actions = new QHBoxLayout;
    actions->addWidget(count_);
    actions->addStretch();
    actions->addWidget(ok);
    actions->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(quick);
    layout->addLayout(actions);
    resize(360, 480);
    // this->days() is the method; the parameter of the same name was moved into days_ and no
    // longer holds the list.
    connect(list_, &QListWidget::itemChanged, this,
            [this] { count_->setText(PeriodCountText(this->days())); });
    show(days_);
}

void PeriodDialog::show(const QList<PeriodDay>& days)
{
    // Without the block, the items added would fire itemChanged and a recount each; the count is
    // set once at the end instead.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const PeriodDay& d : days) {
        auto* item = new QListWidgetItem(d.label(), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(d.ticked ? Qt::Checked : Qt::Unchecked);
    }
    count_->setText(PeriodCountText(days));
}

QList<PeriodDay> PeriodDialog::days() const
{
    // Item i stands for day i of days_, so show() must add the items in that order.
    QList<PeriodDay> out = days_;
    for (int i = 0; i < out.size() && i < list_->count(); ++i)
        out[i].ticked = list_->item(i)->checkState() == Qt::Checked;
    return out;
}

QString PeriodDialog::countText() const
{
    return count_->text();
}

void PeriodDialog::apply(const std::function<void(QList<PeriodDay>&)>& change)
{
    QList<PeriodDay> d = days();
    change(d);
    show(d);
}
