#pragma once
class QWidget;
namespace reports
{
struct BandedReport;
}

// Shows a prepared report before it is saved: print, page set-up and zoom. Tests put a recorder in
// its place, so that they write the file without a window.
class ReportPreview
{
public:
    virtual ~ReportPreview() = default;
    virtual void show(const reports::BandedReport& report, QWidget* parent) = 0;
};
