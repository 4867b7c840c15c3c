/*
 * Shows the state of an Updater and passes button presses on to it, while the update logic stays
 * there. The constructor builds the controls and connects both directions before any work starts;
 * the first show event restores the position and queues Updater::activate(). From then on the
 * updater's signals enable or show buttons, fill the status line and the progress bar, and open
 * boxes or the balloon. Once the copier has started the window closes, saving its geometry on the
 * way.
 */
#include "UpdaterWindow.h"

#include "common/AppState.h"
#include "common/Dialogs.h"
#include "common/FormWidgets.h"
#include "common/IniFile.h"
#include "common/ScreenHelpers.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

UpdaterWindow::UpdaterWindow(const Updater::Start& start, const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), updater_(new Updater(start, programFolder, this))
{
    // Also the key prefix for the saved position: restoreGeometry() reads this name followed by
    // "_top", "_left" and so on, so a different name would lose the stored values.
    setObjectName(QStringLiteral("frmUpDataD7"));
    setWindowTitle(QStringLiteral("版本偵測 下載  更新程式"));
    QMenu* menu = menuBar()->addMenu(QStringLiteral("檔案(&F)"));
    QAction* closeAction = menu->addAction(QStringLiteral("關閉程式"));
    closeAction->setObjectName(QStringLiteral("closeAction"));
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    auto* central = new QWidget(this);
    bar_ = new QProgressBar(central);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setAccessibleName(QStringLiteral("下載進度"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setFormat(QStringLiteral("[%p%]"));
    bar_->setAlignment(Qt::AlignCenter);
    bar_->setMinimumHeight(30);
    bar_->setStyleSheet(QStringLiteral(
        "QProgressBar { color: white; font-weight: bold; border: 1px solid #202020;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #505050, stop:1 #101010); }"
        " QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a7bd0,"
        " stop:1 #123a8a); }"));
    updateButton_ = NamedButton(QStringLiteral("程式更新"), "updateButton", central);
    updateButton_->setMinimumHeight(40);
    cancelButton_ = NamedButton(QStringLiteral("取消下載"), "cancelButton", central);
    // Shown and hidden from here on by downloadingChanged.
    cancelButton_->setVisible(false);
    buildButton_ = NamedButton(QStringLiteral("程式壓縮"), "buildButton", central);
    buildButton_->setVisible(false);
    status_ = new QLabel(central);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setAccessibleName(QStringLiteral("訊息"));
    status_->setAutoFillBackground(true);
    status_->setStyleSheet(QStringLiteral("QLabel { color: white; background: #1f3fa8; padding: 3px; }"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(updateButton_);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(buildButton_);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    layout->addStretch();
    layout->addWidget(status_);
    setCentralWidget(central);

    connect(updateButton_, &QPushButton::clicked, updater_, &Updater::update);
    connect(buildButton_, &QPushButton::clicked, updater_, &Updater::buildPackage);
    connect(cancelButton_, &QPushButton::clicked, updater_, &Updater::cancel);
    connect(updater_, &Updater::downloadingChanged, cancelButton_, &QWidget::setVisible);
    connect(updater_, &Updater::updateEnabledChanged, updateButton_, &QWidget::setEnabled);
    connect(updater_, &Updater::statusChanged, this, [this](const QString& text) {
        status_->setText(text);
        // The updater emits this just before it unpacks or builds, which holds up the event loop;
        // without the repaint the text would not show until the work was over.
        status_->repaint();
    });
    connect(updater_, &Updater::progressChanged, bar_, &QProgressBar::setValue);
    // The bar itself replaces %p with the percentage, so the caption "下載中..." at 25 reads
    // "下載中...[25%]".
    connect(updater_, &Updater::progressCaptionChanged, this,
            [this](const QString& caption) { bar_->setFormat(caption + QStringLiteral("[%p%]")); });
    connect(updater_, &Updater::notice, this, &UpdaterWindow::showNotice);
    // A box or the update itself puts the balloon away.
    connect(updater_, &Updater::errorBox, this, [this](const QString& text) {
        hideNotice();
        appState().dialogs->error(text);
    });
    connect(updater_, &Updater::message, this, [this](const QString& text) {
        hideNotice();
        appState().dialogs->message(text);
    });
    connect(updateButton_, &QPushButton::clicked, this, &UpdaterWindow::hideNotice);
    // Goes through close() so that closeEvent() still saves the geometry.
    connect(updater_, &Updater::copierStarted, this, &QWidget::close);
    // Stays off until the version check finds something to install.
    updateButton_->setEnabled(false);
}

void UpdaterWindow::showNotice(const QString& text, bool atButton)
{
    // A balloon of its own: the platform's tooltip would vanish with the first focus change.
    if (!balloon_) {
        // Made at the first notice and then reused. The window owns it, but the ToolTip flag makes
        // it a top-level window, which is why it is placed in screen coordinates below.
        balloon_ = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        balloon_->setObjectName(QStringLiteral("balloon"));
        balloon_->setStyleSheet(QStringLiteral(
            "QLabel { background: #ffffe1; color: black; border: 1px solid #555555; padding: 6px; }"));
        balloonTimer_ = new QTimer(this);
        balloonTimer_->setSingleShot(true);
        connect(balloonTimer_, &QTimer::timeout, balloon_, &QWidget::hide);
    }
    // The label shows rich text, so the notice is escaped; a "<" in it would otherwise be read as
    // markup.
    balloon_->setText(QStringLiteral("<b>訊息提示</b><br>") + text.toHtmlEscaped());
    balloon_->adjustSize();
    // The cast gives both branches a common type, since a button pointer and a label pointer do
    // not convert to each other.
    QWidget* anchor = atButton ? static_cast<QWidget*>(updateButton_) : status_;
    // For an anchor 300 wide and 40 high the balloon's corner lies 100 to the right and 30 down,
    // so it overlaps the lower part of the control it speaks of.
    balloon_->move(anchor->mapToGlobal(QPoint(anchor->width() / 3, anchor->height() * 3 / 4)));
    balloon_->show();
    // Starting a running timer begins it anew, so a notice that replaces another gets its full
    // five seconds.
    balloonTimer_->start(5000);
}

void UpdaterWindow::hideNotice()
{
    // Before the first notice there is no balloon to hide.
    if (balloon_) balloon_->hide();
}

QString UpdaterWindow::noticeText() const
{
    // The label holds markup, which is turned back into the plain text a reader sees.
    return balloon_ && balloon_->isVisible() ? QTextDocumentFragment::fromHtml(balloon_->text()).toPlainText()
                                             : QString();
}

void UpdaterWindow::restoreGeometry()
{
    // A saved value that is not a whole number is reported with the error's class name, and 0 is
    // used in its place.
    const IniFile ini(appState().settingsPath());
    // A missing key yields the default as text, which then parses like a saved value. " 204 "
    // gives 204, while "12a" brings up the message and gives 0, not the default.
    const auto read = [&](const char* suffix, int byDefault) {
        const QString value = ini.read(QStringLiteral("FormSize"), objectName() + QLatin1String(suffix),
                                       QString(), QString::number(byDefault));
        bool ok = false;
        const int n = value.trimmed().toInt(&ok);
        if (ok) return n;
        appState().dialogs->message(
            QStringLiteral("EConvertError\n'%1' is not a valid integer value").arg(value));
        return 0;
    };
    // The reads run one after another, so messages about bad values come in this order. QRect
    // takes left before top.
    const int top = read("_top", 0);
    const int left = read("_left", 0);
    const int width = read("_width", 680);
    const int height = read("_height", 204);
    PlaceWindow(this, QRect(left, top, width, height));
}

void UpdaterWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // A window can get further show events, for instance when it is restored after being
    // minimised. The flag is set before the steps below, so none of them runs twice.
    if (activated_) return;
    activated_ = true;
    restoreGeometry();
    if (!updater_->versionError().isEmpty()) appState().dialogs->message(updater_->versionError());
    buildButton_->setVisible(updater_->systemManagerMode());
    // The version check runs once the window is on screen.
    QTimer::singleShot(0, updater_, &Updater::activate);
}

// The menu entry and copierStarted both close the window through close(), so saving here covers
// them as well as the window frame.
void UpdaterWindow::closeEvent(QCloseEvent* e)
{
    SaveWindowGeometry(this);
    QMainWindow::closeEvent(e);
}
