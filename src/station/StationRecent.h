#pragma once
// The station's recent panel, a part of the station window: the newest outcome in large type with
// its photograph, and the eight before it, each with its thumbnail. A row whose record was
// deleted from the panel is struck through; a right click on a row asks for its deletion.
#include "StationInput.h"

#include <QObject>
#include <QString>

class QEvent;
class QFrame;
class QLabel;
class QWidget;

class RecentPanel : public QObject
{
    Q_OBJECT
public:
    explicit RecentPanel(QWidget* parent);

    // The outcome's row on top; `photo` is the file its thumbnail shows (empty: none shown).
    void push(const RecentRow& row, const QString& photo);
    // The newest row's photograph taken again.
    void showNewestPhoto(const QString& photo);
    const RecentRow& at(int i) const { return rows_.at(i); }
    void markDeleted(int recordRid);
    void showPhotos(bool on);
    // Laid out for a window `width` wide and `clientHeight` high, the newest row from `top`; the
    // rows that do not fit are hidden.
    void place(int width, int top, int clientHeight, bool photos);
    // The width the newest row takes (the notices and the pick list line up with it).
    int width() const;

signals:
    // A right click on row i (0 the newest).
    void deleteAsked(int i);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    static void showPhoto(QLabel* thumb, const QString& photo);

    RecentRows rows_;
    QFrame* panel_;
    QLabel* text_[9];
    QLabel* thumbs_[9];
};
