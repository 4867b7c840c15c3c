#pragma once
// Helpers of the screen tests (they link the widgets).
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <functional>

// Saves a picture of the widget for review when PRESVO_SCREENSHOTS names a folder.
inline void SaveScreenshot(QWidget* w, const QString& name)
{
    const QString folder = qEnvironmentVariable("PRESVO_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Runs `act` on the modal dialog that the next call opens (from inside its event loop).
inline void WhenModalOpens(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}
