#pragma once
#include "BandedReport.h"
#include "common/ReportPreview.h"

class QPagedPaintDevice;
class QWidget;

namespace reports
{

// Draws every page of the report on a paged device (a PDF writer or a printer) whose paint area
// is the whole sheet of paper. Photographs are decoded at the size of their cell (at most 300 dots
// per inch), so a sheet of many photographs stays small.
void PaintReport(const BandedReport& report, QPagedPaintDevice& device);

// Writes the report as a PDF file with its fonts embedded. An existing file is replaced only by a
// complete one. Returns the text for the user, empty on success.
QString WriteReportPdf(const BandedReport& report, const QString& path);

} // namespace reports

// The program's preview: Qt's print preview dialog, modal.
// The locked desk's preview (簽到專用模式): print to the machine's printer or save a PDF named by
// the program in the export folder (LockedDeskPdfPath); no dialog that browses the file system.
void LockedDeskPreview(const reports::BandedReport& report, QWidget* parent);
QString LockedDeskPdfPath();

class PrintPreview : public ReportPreview
{
public:
    void show(const reports::BandedReport& report, QWidget* parent) override;
};
