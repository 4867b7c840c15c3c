#pragma once
// The class editor's parts that face the training web service: the list of the classes it
// offers, over the editor's list page, and the progress of a long exchange on the function panel.
#include "service/CloudImport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QTableWidget;
class QWidget;
class ServiceActions;

// "網站講習清單資料": the service's classes, one chosen and imported ("下載", or a double click).
class ServiceClassList : public QObject
{
    Q_OBJECT
public:
    // On `page`, asking through the editor's service actions of the moment (none before the
    // editor's activation).
    ServiceClassList(QWidget* page, std::function<ServiceActions*()> service);
    // Asks the service for its classes and shows them, the first one chosen.
    void list();
    // The chosen class imported, with its registrants.
    void importChosen();

private:
    void show(const QList<ListedClass>& rows, const QByteArray& document);

    std::function<ServiceActions*()> service_;
    QFrame* panel_;
    QTableWidget* grid_;
    QList<ListedClass> listed_;
    QByteArray document_; // the service's answer the list was read from
};

// The progress of an exchange: the step's text, the bar following the bytes sent with the class
// number label showing the figures, and their end.
class ServiceProgress
{
public:
    ServiceProgress(QLabel* step, QProgressBar* bar, QLabel* classNo);
    // Each step shown at once.
    std::function<void(const QString&)> stepShown() const;
    std::function<void(qint64, qint64)> sentShown() const;
    std::function<void(bool)> doneShown() const;
    // A step shown as it comes, without the wait for the screen to paint.
    void showStep(const QString& step) const;
    void hideStep() const;

private:
    QLabel* step_;
    QProgressBar* bar_;
    QLabel* classNo_;
};
