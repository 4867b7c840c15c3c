#pragma once
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// A banded page layout in millimetres, without any painting: a title band on the first page, a
// column header at the top of every column of every page, one band per data row flowing down each
// column before the next, and a page footer. The report painter draws it on a PDF file or a
// printer; tests read its geometry directly.
namespace reports
{

enum FrameSide { NoSides = 0, LeftSide = 1, RightSide = 2, TopSide = 4, BottomSide = 8, AllSides = 15 };

struct ReportCell {
    QRectF mm; // from the band's top-left corner
    QString text;
    QString family = QStringLiteral("標楷體");
    double points = 10;
    int alignment = 0x84; // Qt::AlignCenter
    int frames = AllSides;
    int thickFrames = NoSides; // the sides drawn 2/96 inch wide
    double letterSpacing = 0;  // extra space between characters, in 1/96 inch
    bool wrap = false;
    bool pageNumber = false; // the text is followed by the page number
    // A picture cell draws the last of these files that can be read, scaled into the cell.
    QStringList pictures;
};

struct ReportBand {
    double height = 0;
    QList<ReportCell> cells;
};

struct BandedReport {
    QSizeF page{210, 297};
    QMarginsF margins{7, 10, 7, 10}; // left, top, right, bottom
    ReportBand title;                // first page only
    ReportBand columnHeader;
    QList<ReportBand> rows;
    ReportBand footer; // at the bottom of the printable area of every page
    int columns = 1;
    QString defaultFamily = QStringLiteral("標楷體");

    double printableWidth() const { return page.width() - margins.left() - margins.right(); }
    double columnWidth() const { return printableWidth() / std::max(columns, 1); }
};

// Where one band lands: page (from 0), and its top-left corner on the page in millimetres.
struct BandPlacement {
    int page = 0;
    int column = 0;
    QPointF at;
    const ReportBand* band = nullptr;
    int row = -1; // the data row, -1 for the title, header and footer bands
};

// Every band of the report in drawing order, page by page. A report without rows still has one
// page with its title, headers and footer.
QList<BandPlacement> LayOutReport(const BandedReport& report);
int PageCount(const QList<BandPlacement>& placements);

} // namespace reports
