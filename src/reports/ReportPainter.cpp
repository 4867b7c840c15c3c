/*
 * Paints a report of millimetre cells onto a paged device and uses that for PDF files, printing
 * and previews alike. PaintReport() is the shared path: the layout gives bands with a page and a
 * position, and PagePainter turns their millimetres into device pixels. The PDF writer and the
 * printers are set to the report's paper without margins beforehand, because the cells are placed
 * on the whole sheet. PrintPreview::show() chooses between Qt's preview dialog and the restricted
 * one.
 */
#include "ReportPainter.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Dialogs.h"
#include "common/Files.h"
#include "common/FormWidgets.h"
#include "common/PhotoImage.h"
#include "common/Settings.h"
#include "data/DataModule.h"
#include "platform/Fonts.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace reports
{
namespace
{
constexpr double kMmPerInch = 25.4;
// Limits how finely photographs are decoded, whatever the device: a cell 35 mm wide gives 35 /
// 25.4 * 300, about 413 pixels.
constexpr double kPictureDpi = 300;

// Lives for one PaintReport() call, so its picture cache spans the pages of one report and is
// dropped afterwards.
class PagePainter
{
public:
    PagePainter(QPainter& painter, double dpi) : p_(painter), dpi_(dpi) {}

    double px(double mm) const { return mm * dpi_ / kMmPerInch; }

    void band(const ReportBand& band, QPointF at, int page)
    {
        for (const ReportCell& c : band.cells)
            cell(c, c.mm.translated(at), page);
    }

private:
    QRectF device(const QRectF& mm) const
    {
        return QRectF(px(mm.x()), px(mm.y()), px(mm.width()), px(mm.height()));
    }

    void cell(const ReportCell& c, const QRectF& mm, int page)
    {
        const QRectF r = device(mm);
        // Picture first, then text, then frame, so the lines stay visible over a photograph that
        // fills its cell.
        if (!c.pictures.isEmpty()) picture(c, r);
        QString text = c.text;
        // Pages count from 0, so a cell with the text Page: prints Page:1 on the first sheet, and
        // a cell without text prints the bare number.
        if (c.pageNumber) text += QString::number(page + 1);
        if (!text.isEmpty()) {
            QFont font(PrintFamily(c.family));
            font.setPointSizeF(c.points);
            // Qt takes absolute spacing in pixels of 1/96 inch whatever the device.
            if (c.letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, c.letterSpacing);
            p_.setFont(font);
            p_.setPen(Qt::black);
            // A little room inside the frame for text set against a side.
            const double inset = (c.alignment & (Qt::AlignLeft | Qt::AlignRight)) ? px(0.4) : 0;
            const QRectF box = r.adjusted(inset, 0, -inset, 0);
            // Text too long for the cell is cut at its edge. Without the restore the clip would
            // stay on, cutting off the outer half of the frame lines and hiding the cells that
            // follow.
            p_.save();
            p_.setClipRect(r);
            p_.drawText(box, c.alignment | (c.wrap ? Qt::TextWordWrap : 0), text);
            p_.restore();
        }
        frames(c, r);
    }

    void frames(const ReportCell& c, const QRectF& r)
    {
        for (const int side : {LeftSide, RightSide, TopSide, BottomSide}) {
            if (!(c.frames & side)) continue;
            // A normal line is 1/96 inch wide and a thick one twice that: 12.5 and 25 pixels at
            // 1200 dots per inch.
            QPen pen(Qt::black, (c.thickFrames & side ? 2 : 1) * dpi_ / 96);
            // Square caps reach half a line width beyond the ends, which closes the corners where
            // two sides meet.
            pen.setCapStyle(Qt::SquareCap);
            p_.setPen(pen);
            switch (side) {
            case LeftSide:
                p_.drawLine(r.topLeft(), r.bottomLeft());
                break;
            case RightSide:
                p_.drawLine(r.topRight(), r.bottomRight());
                break;
            case TopSide:
                p_.drawLine(r.topLeft(), r.topRight());
                break;
            case BottomSide:
                p_.drawLine(r.bottomLeft(), r.bottomRight());
                break;
            }
        }
    }

    void picture(const ReportCell& c, const QRectF& r)
    {
        const QSize box(qRound(c.mm.width() / kMmPerInch * kPictureDpi),
                        qRound(c.mm.height() / kMmPerInch * kPictureDpi));
        QImage image;
        // The last file that can be read; the first (the placeholder) is read once per report, so
        // that every use of it is the same picture in the file.
        for (int i = static_cast<int>(c.pictures.size()) - 1; i >= 0 && image.isNull(); --i) {
            if (i == 0) {
                // The size is part of the key because the image is decoded for its cell. A failed
                // load is kept as a null image too, so an unreadable placeholder isn't tried again
                // for that size.
                const QString key = c.pictures[0] + QLatin1Char('@') + QString::number(box.width()) +
                                    QLatin1Char('x') + QString::number(box.height());
                auto it = shared_.find(key);
                if (it == shared_.end()) it = shared_.insert(key, load(c.pictures[0], box));
                image = it.value();
            } else {
                image = load(c.pictures[i], box);
            }
        }
        if (image.isNull()) return;
        // Fits the whole picture into the cell and centres it: a square one in a cell of 30 by 40
        // mm becomes 30 by 30 with 5 mm free above and below.
        QSizeF fitted = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
        const QRectF target(r.x() + (r.width() - fitted.width()) / 2,
                            r.y() + (r.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        p_.drawImage(target, image);
    }

    static QImage load(const QString& file, const QSize& box) { return LoadPhoto(file, box); }

    QPainter& p_;
    double dpi_;
    QHash<QString, QImage> shared_;
};
} // namespace

void PaintReport(const BandedReport& report, QPagedPaintDevice& device)
{
    QPainter painter(&device);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    PagePainter pages(painter, device.logicalDpiX());
    int page = 0;
    for (const BandPlacement& b : LayOutReport(report)) {
        // The first page is open as soon as painting begins, so newPage() is called on a change
        // alone. One call is made per change, which relies on the layout giving its pages in
        // ascending order without gaps.
        if (b.page != page) {
            device.newPage();
            page = b.page;
        }
        pages.band(*b.band, b.at, b.page);
    }
}

QString WriteReportPdf(const BandedReport& report, const QString& path)
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so returning earlier
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!OpenPrivate(file)) return QStringLiteral("無法寫入檔案：") + path;
    {
        // The inner block ends the writer's life before the commit, so nothing can still write
        // through it when the file is put in place.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Presvo"));
        writer.setPageLayout(QPageLayout(QPageSize(report.page, QPageSize::Millimeter), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        // Set before painting, since PaintReport() takes its pixel scale from the device.
        writer.setResolution(1200);
        PaintReport(report, writer);
    }
    if (!CommitDurably(file)) return QStringLiteral("無法寫入檔案：") + path;
    return {};
}

} // namespace reports

namespace
{
void pageOf(QPrinter& printer, const reports::BandedReport& report)
{
    printer.setPageLayout(QPageLayout(QPageSize(report.page, QPageSize::Millimeter), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // Full page puts the origin at the paper's corner instead of the corner of the printable area,
    // as the cells expect.
    printer.setFullPage(true);
}
} // namespace

QString LockedDeskPdfPath()
{
    return DataModule::exportFolder(QStringLiteral("列印")) + QStringLiteral("/列印_") +
           Now().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".pdf");
}

// The locked desk's preview: the printer the machine has, or a PDF under a name of the program's
// in the export folder; no print dialog, so no file browser behind the lock.
void LockedDeskPreview(const reports::BandedReport& report, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("lockedPreview"));
    dialog.setWindowTitle(QStringLiteral("預覽列印"));
    QPrinter printer(QPrinter::HighResolution);
    pageOf(printer, report);
    auto* view = new QPrintPreviewWidget(&printer, &dialog);
    // The preview asks again whenever it needs the pages. Capturing the report by reference holds
    // because exec() below blocks until the dialog closes.
    QObject::connect(view, &QPrintPreviewWidget::paintRequested, &dialog,
                     [&report](QPrinter* p) { reports::PaintReport(report, *p); });
    auto* print = NamedButton(QStringLiteral("列印"), "printButton", &dialog);
    auto* pdf = NamedButton(QStringLiteral("存成 PDF"), "pdfButton", &dialog);
    auto* close = NamedButton(QStringLiteral("關閉"), "closeButton", &dialog);
    QObject::connect(print, &QPushButton::clicked, &dialog, [&] {
        const QString name = QPrinterInfo::defaultPrinterName();
        if (name.isEmpty()) {
            appState().dialogs->message(QStringLiteral("這台電腦沒有印表機，請存成 PDF"));
            return;
        }
        QPrinter paper(QPrinter::HighResolution);
        paper.setPrinterName(name);
        pageOf(paper, report);
        reports::PaintReport(report, paper);
        dialog.accept();
    });
    QObject::connect(pdf, &QPushButton::clicked, &dialog, [&] {
        // Built once, because the name contains the current second: a second call could put
        // another file name in the message.
        const QString file = LockedDeskPdfPath();
        const QString error = ForceFolder(QFileInfo(file).path()) ? reports::WriteReportPdf(report, file)
                                                                  : QStringLiteral("資料夾無法建立：") + file;
        appState().dialogs->message(error.isEmpty() ? QStringLiteral("已存檔：") + file : error);
        // On failure the dialog stays open, so the user can try again or print instead.
        if (error.isEmpty()) dialog.accept();
    });
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {print, pdf, close})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(view, 1);
    layout->addLayout(buttons);
    dialog.setWindowState(Qt::WindowMaximized);
    dialog.exec();
}

void PrintPreview::show(const reports::BandedReport& report, QWidget* parent)
{
    if (SettingFlag("簽到專用模式") || appState().KioskSession) {
        LockedDeskPreview(report, parent);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    pageOf(printer, report);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowState(Qt::WindowMaximized);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter* p) { reports::PaintReport(report, *p); });
    dialog.exec();
}
