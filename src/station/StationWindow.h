#pragma once
#include <QMainWindow>

class QLabel;

// The check-in station, the program's main window.
class StationWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit StationWindow(QWidget* parent = nullptr);

    // Station activation: opens the working database and checks its version against the
    // template. Messages go through the dialogs seam. Returns whether data is available.
    bool activate();
    bool hasData() const { return hasData_; }
    // "講習選定": the class editor as class chooser.
    void chooseClass();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* header_;
    QLabel* status_;
    QLabel* classLabel_;
    bool hasData_ = false;
};
