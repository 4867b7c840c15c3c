#pragma once
// Panels of the station window that never take a swipe: the result banner read across the room,
// and the pick list of registrants that match a partial identity.
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPair>

class QListWidget;

// The background and text colours of a station panel.
void PaintPanel(QWidget* w, const QColor& background, const QColor& text = Qt::black);

// The outcome of the last swipe in large type: green for a recorded check-in, amber for a
// duplicate, red for a refusal, grey for the ready state ("請刷卡") it returns to. It never takes
// the focus; its type follows its size.
class ResultBanner : public QLabel
{
    Q_OBJECT
public:
    enum class Kind { Recorded, Duplicate, Refused, Ready };
    static void paintFor(QWidget* w, Kind kind);
    explicit ResultBanner(QWidget* parent);
    void showResult(Kind kind, const QString& text);
    void clearResult();
    Kind kind() const { return kind_; }
    // Room kept at the bottom for a note under the outcome (0: none); the text fits above it.
    void setNoteSpace(int pixels);
    int noteSpace() const { return noteSpace_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    Kind kind_ = Kind::Recorded;
    int noteSpace_ = 0;
};

// A swipe's outcome while a screen covers the station: a small window over that screen that never
// takes the focus and never answers a click.
class CoverNotice : public QLabel
{
    Q_OBJECT
public:
    explicit CoverNotice(QWidget* station);
    void showOver(QWidget* cover, ResultBanner::Kind kind, const QString& text);
};

// "請選擇學員": the registrants that match a partial identity, in the window. Swipes typed while it
// is open go on to the entry field; a person is chosen by a click, or by the arrow keys and Enter
// in the list itself.
class PickPanel : public QFrame
{
    Q_OBJECT
public:
    explicit PickPanel(QWidget* parent);
    // The names and IDs to choose from, for the identity way of the swipe that found them.
    void offer(const QList<QPair<QString, QString>>& people, const QString& ioWay);
    QListWidget* list() const { return list_; }

signals:
    void chosen(const QString& id, const QString& ioWay);
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(int row);
    QListWidget* list_;
    QLabel* caption_;
    QList<QPair<QString, QString>> people_;
    QString ioWay_;
};
