#pragma once
// The frame that every record editor (classes, lessons, registrants) is built in: a toolbar with
// the four moves, the screen's edit buttons, tools of its own, help and close; and two pages in a
// tab widget, a list page with a read-only grid on a RowTableModel and a single-row page. The
// screen fills the pages (query boxes, form), keeps its rules in its RecordEditor controller and
// renders its states; the frame only builds the widgets and calls back for each button.
#include "RowTableModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;

class RecordScreen
{
public:
    struct Button {
        QString text;
        const char* name;
        std::function<void()> clicked;
    };
    struct Layout {
        QStringList moveTexts; // first, prior, next, last
        QList<Button> edits;   // in toolbar order
        QString closeText;
        // Shows the screen's help for the page in view (the text of its tab).
        std::function<void(const QString& page)> help;
        QString listTab;
        QString singleTab;
        const char* gridName;
        QList<RowTableModel::Column> columns;
    };
    // What the buttons and the grid do. `opened` answers a double click on a cell; without it a
    // double click goes to the row and shows the single page.
    struct Moves {
        std::function<void()> first, prior, next, last;
        std::function<void(int row)> goTo;
        std::function<void(int row, int column)> opened;
    };
    // The moves of a screen's RecordEditor controller.
    template <class Controller>
    static Moves movesOf(Controller& ctrl, std::function<void(int row, int column)> opened = {})
    {
        return {[&ctrl] { ctrl.first(); }, [&ctrl] { ctrl.prior(); },        [&ctrl] { ctrl.next(); },
                [&ctrl] { ctrl.last(); },  [&ctrl](int r) { ctrl.goTo(r); }, std::move(opened)};
    }

    // Builds the toolbar and the pages on `screen` (the pages are empty until the screen fills
    // them); finish() lays them out.
    RecordScreen(QDialog* screen, Layout layout, Moves moves);

    QTabWidget* pages() const { return pages_; }
    QWidget* listPage() const { return listPage_; }
    QWidget* singlePage() const { return singlePage_; }
    QTableView* grid() const { return grid_; }
    RowTableModel* model() const { return model_; }
    // A button of the toolbar by its object name (moves, edits, help, close).
    QPushButton* button(const char* name) const;
    const QList<QPushButton*>& moveButtons() const { return moves_; }
    void setMovesEnabled(bool back, bool on);

    enum class Side { AfterEdits, BeforeHelp };
    // A tool of the screen's own in the toolbar.
    void addTool(QWidget* tool, Side side);
    // A title click sorts the rows read (a second click descending) and keeps the current row,
    // whose record number `currentRid` gives. Screens that sort in their query connect their own.
    void sortInMemory(std::function<int()> currentRid);
    // Lays out the toolbar above the pages and names every control by its label.
    void finish();

private:
    QDialog* screen_;
    QHBoxLayout* moveRow_;
    QHBoxLayout* left_;
    QHBoxLayout* right_;
    QTabWidget* pages_;
    QWidget* listPage_;
    QWidget* singlePage_;
    QTableView* grid_;
    RowTableModel* model_;
    QList<QPushButton*> moves_;
    std::function<void(int)> goTo_;
};
