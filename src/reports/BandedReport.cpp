/*
 * Flows the row bands of a report down its columns and pages, recording a position for the title,
 * column headers, rows and footers without drawing them. Placements hold pointers into the report,
 * so it must outlive them and its row list must not change. PageCount relies on the footer of the
 * last page being the final placement.
 */
#include "BandedReport.h"

namespace reports
{

QList<BandPlacement> LayOutReport(const BandedReport& report)
{
    QList<BandPlacement> out;
    const double left = report.margins.left();
    const double top = report.margins.top();
    const double footerTop = report.page.height() - report.margins.bottom() - report.footer.height;
    const double width = report.columnWidth();
    const int columns = std::max(report.columns, 1);

    int page = 0;
    int column = 0;
    double columnTop = top;
    double y = top;
    const auto startColumn = [&] {
        out << BandPlacement{page, column, QPointF(left + column * width, columnTop), &report.columnHeader,
                             -1};
        y = columnTop + report.columnHeader.height;
    };
    const auto endPage = [&] { out << BandPlacement{page, 0, QPointF(left, footerTop), &report.footer, -1}; };

    if (report.title.height > 0 || !report.title.cells.isEmpty()) {
        out << BandPlacement{0, 0, QPointF(left, top), &report.title, -1};
        columnTop = top + report.title.height;
    }
    startColumn();
    for (int r = 0; r < report.rows.size(); ++r) {
        // Both sides come from the same sum when a column starts, so comparing doubles with ==
        // holds here.
        const ReportBand& band = report.rows[r];
        // A band that fits no empty column is still placed once, so that nothing is lost.
        const bool columnEmpty = y == columnTop + report.columnHeader.height;
        // The tiny allowance lets a band that exactly fills the column stay despite rounding.
        if (y + band.height > footerTop + 1e-9 && !columnEmpty) {
            if (++column >= columns) {
                endPage();
                ++page;
                column = 0;
                // The title took space on the first page alone, so later pages start their columns
                // at the margin.
                columnTop = top;
            }
            startColumn();
        }
        out << BandPlacement{page, column, QPointF(left + column * width, y), &band, r};
        y += band.height;
    }
    endPage();
    return out;
}

int PageCount(const QList<BandPlacement>& placements)
{
    return placements.isEmpty() ? 0 : placements.last().page + 1;
}

} // namespace reports
