/*
 * Lets the user pick a date for a text box by right click, or put in today's date by double click.
 * An event filter on the box starts PickDate(), which places the text and format in the
 * application state, runs the modal dialog and reads the chosen date back from there. The dialog
 * must be activated after those values are set and before it is shown. The filter then writes the
 * result and sends the signals that typing would have sent.
 */
#include "DatePicker.h"
#include "AppState.h"
#include "Clock.h"
#include "DateText.h"
#include "IniFile.h"
#include "ScreenHelpers.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

DateDialog::DateDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dialog_Date"));
    setWindowTitle(QStringLiteral("日期選擇"));
    setModal(true);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("calendar"));
    calendar_->setGridVisible(true);
    calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::Taiwan));
    calendar_->setFirstDayOfWeek(Qt::Sunday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    auto* back = new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft), QStringLiteral("年"), this);
    back->setObjectName(QStringLiteral("yearBackButton"));
    auto* forward = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), QString(), this);
    forward->setObjectName(QStringLiteral("yearForwardButton"));
    back->setAccessibleName(QStringLiteral("上一年"));
    forward->setAccessibleName(QStringLiteral("下一年"));
    auto* ok = new QPushButton(QStringLiteral("確認"), this);
    ok->setObjectName(QStringLiteral("confirmButton"));
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(calendar_, 1);
    layout->addLayout(buttons);
    // A step is 365 days rather than a calendar year, so the day can shift across a 29 February:
    // back from 2024/03/01 leads to 2023/03/02.
    connect(back, &QPushButton::clicked, this,
            [this] { calendar_->setSelectedDate(calendar_->selectedDate().addDays(-365)); });
    connect(forward, &QPushButton::clicked, this,
            [this] { calendar_->setSelectedDate(calendar_->selectedDate().addDays(365)); });
    connect(ok, &QPushButton::clicked, this, &DateDialog::confirm);
    // Double-clicking a day or pressing Enter on it confirms without the button.
    connect(calendar_, &QCalendarWidget::activated, this, &DateDialog::confirm);
}

void DateDialog::activate()
{
    const AppState& s = appState();
    const QDate today = Today();
    QDate shown = today;
    // Shorter text is not parsed and today is shown; seven characters is the length of a date such
    // as 1130501.
    if (s.DateDialogValue.trimmed().size() >= 7) {
        try {
            shown = ParseDateTextOrToday(s.DateDialogValue, s.DateDialogFormat).date();
        } catch (const ConvertError&) {
            shown = today;
        }
        // ParseDateTextOrToday() answers ZeroDate() for a format it does not know; the calendar
        // then opens on today instead of 1899.
        if (!shown.isValid() || shown == ZeroDate().date()) shown = today;
    }
    calendar_->setSelectedDate(shown);
    const QString fs = QStringLiteral("FormSize");
    resize(SafeStrToInt(ReadIni(fs, QStringLiteral("Dialog_Date_Width"), QString(), QStringLiteral("283"))),
           SafeStrToInt(ReadIni(fs, QStringLiteral("Dialog_Date_height"), QString(), QStringLiteral("193"))));
}

// The one place where the dialog changes DateDialogValue. Closing it any other way leaves the
// caller's text there.
void DateDialog::confirm()
{
    appState().DateDialogValue = FormatDateText(appState().DateDialogFormat, calendar_->selectedDate());
    accept();
}

// Both accepting and rejecting a QDialog end in done(), so the geometry is saved either way.
void DateDialog::done(int result)
{
    SaveWindowGeometry(this);
    QDialog::done(result);
}

// After a cancel DateDialogValue still holds the date part put in below, so the result is the
// original text again.
QString PickDate(const QString& text, const DatePickerOptions& options, const QPoint& at)
{
    AppState& s = appState();
    // For "A12 2024/05/01" the first 4 characters are kept and the last 10 go to the dialog. A
    // text of 10 characters or fewer is handed over whole.
    const QString kept = options.keepLeadingText ? text.left(qMax(0, int(text.size()) - 10)) : QString();
    const QString dateText = options.keepLeadingText ? text.right(10) : text;
    const QString savedFormat = s.DateDialogFormat;
    s.DateDialogFormat = options.format;
    s.DateDialogValue = dateText;
    DateDialog dialog;
    dialog.activate();
    dialog.move(at);
    dialog.exec();
    const QString result = kept + s.DateDialogValue;
    // Only the format is put back; DateDialogValue keeps the last text.
    s.DateDialogFormat = savedFormat;
    return result;
}

namespace
{
// The box is the parent, so the filter is destroyed together with it.
class DateBoxFilter : public QObject
{
public:
    DateBoxFilter(QLineEdit* box, DatePickerOptions options)
        : QObject(box), box_(box), options_(std::move(options))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The context menu is an event separate from the button press, so it has to be swallowed
        // here or the box would open its own menu too.
        if (event->type() == QEvent::ContextMenu) return true; // the right click belongs to the picker
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            // The picker also opens on a read-only box, but write() then discards the result.
            const QString picked = PickDate(box_->text(), options_, box_->mapToGlobal(QPoint(0, 0)));
            write(picked);
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick && options_.doubleClickToday &&
            !box_->isReadOnly()) {
            const QDate today = Today();
            QString date = FormatDateText(options_.format, today);
            // The adjustment sees the bare date; leading text is joined on afterwards.
            if (options_.adjustDoubleClick) date = options_.adjustDoubleClick(date);
            const QString text = box_->text();
            write(options_.keepLeadingText ? text.left(qMax(0, int(text.size()) - 10)) + date : date);
            return true;
        }
        return false;
    }

private:
    // Runs after a cancelled pick too: the text is then unchanged and textEdited is not sent, but
    // `beforeEdit` and editingFinished still happen.
    void write(const QString& text)
    {
        if (box_->isReadOnly()) return;
        // Must come before the text changes, so that a bound row is already in edit mode when the
        // slots of the box store the new value.
        if (options_.beforeEdit) options_.beforeEdit();
        if (box_->text() != text) {
            box_->setText(text);
            // setText() does not send textEdited, so it is sent by hand for listeners that react
            // to user input only.
            emit box_->textEdited(text);
        }
        emit box_->editingFinished();
    }

    QLineEdit* box_;
    DatePickerOptions options_;
};
} // namespace

void AttachDatePicker(QLineEdit* box, const DatePickerOptions& options)
{
    box->installEventFilter(new DateBoxFilter(box, options));
}
