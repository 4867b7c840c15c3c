#pragma once
#include <QDialog>
#include <functional>

class QCalendarWidget;
class QLineEdit;

// The modal date picker "日期選擇". It exchanges the date with its caller through the application
// state: DateDialogValue (in: the box's text, out: the chosen date) and DateDialogFormat.
class DateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DateDialog(QWidget* parent = nullptr);
    QCalendarWidget* calendar() const { return calendar_; }
    // Reads DateDialogValue into the calendar and the size from the settings file.
    void activate();
    void confirm();

protected:
    void done(int result) override;

private:
    QCalendarWidget* calendar_;
};

struct DatePickerOptions {
    QString format;               // DateDialogFormat for this box ("" = process format)
    bool keepLeadingText = false; // the box holds more than a date: only its last 10 characters
    bool doubleClickToday = true; // a double click puts today's date
    std::function<QString(const QString&)> adjustDoubleClick; // may change the date a double click puts
    std::function<void()> beforeEdit;                         // a bound box puts its row into edit mode first
};

// Runs the picker for a text placed at `at` (global position); returns the text the box gets.
QString PickDate(const QString& text, const DatePickerOptions& options, const QPoint& at);

// A right click on the box opens the picker at the box and puts the picked date into it.
void AttachDatePicker(QLineEdit* box, const DatePickerOptions& options = {});
