/*
 * Each reader runs a command line tool through RunTool(), which waits for it and returns its
 * standard output, and then picks values out of that text. A tool that does not start gives empty
 * text, so the readers then return an empty list or 0 and no separate error. PdfWords() supplies
 * the list that WordsNamed() narrows down.
 */
#pragma once
// Reading a PDF file back with the poppler tools: words with their boxes in millimetres, the
// pictures of each page, the fonts; and pages as PNG pictures for review.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStringList>

// The box is measured from the top left corner of the page, with y growing downwards.
struct PdfWord {
    int page = 0; // from 1
    QString text;
    QRectF mm;
    double centreX() const { return mm.center().x(); }
    double centreY() const { return mm.center().y(); }
};

inline QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QList<PdfWord> PdfWords(const QString& file)
{
    QList<PdfWord> out;
    const QString html =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    // One pattern matches both page starts and words. The matches come in document order, so
    // counting the page tags gives the page of each word that follows.
    static const QRegularExpression word(QStringLiteral(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
        "([^<]*)</word>"));
    // pdftotext gives points, 72 to the inch: an xMin of 144 becomes 144 * 25.4 / 72 = 50.8 mm.
    constexpr double mm = 25.4 / 72;
    int page = 0;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"));
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
        out << PdfWord{page, text, QRectF(x0 * mm, y0 * mm, (x1 - x0) * mm, (y1 - y0) * mm)};
    }
    return out;
}

// The text must match the whole word, case included. Page 0 stands for all pages, as real pages
// count from 1.
inline QList<PdfWord> WordsNamed(const QList<PdfWord>& words, const QString& text, int page = 0)
{
    QList<PdfWord> out;
    for (const PdfWord& w : words)
        if (w.text == text && (page == 0 || w.page == page)) out << w;
    return out;
}

// One entry per picture drawn: page, width and height in pixels, object number.
struct PdfImage {
    int page = 0, width = 0, height = 0, object = 0;
};
inline QList<PdfImage> PdfImages(const QString& file)
{
    QList<PdfImage> out;
    const QStringList lines =
        RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).split(QLatin1Char('\n'));
    // The first two lines are the column titles and a row of dashes. With no output the list is
    // shorter than that and mid(2) is empty.
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        // Drops the empty piece after the last line break, and keeps the fixed indexes up to 10 in
        // range.
        if (f.size() < 12) continue;
        out << PdfImage{f[0].toInt(), f[3].toInt(), f[4].toInt(), f[10].toInt()};
    }
    return out;
}

// Font name and whether it is embedded, from pdffonts.
inline QList<QPair<QString, bool>> PdfFonts(const QString& file)
{
    QList<QPair<QString, bool>> out;
    const QStringList lines = RunTool(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'));
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() < 7) continue;
        // name, type words…, encoding, emb, sub, uni, object, generation
        out << qMakePair(f[0], f[f.size() - 5] == QLatin1String("yes"));
    }
    return out;
}

// Without a "Pages:" line the capture is empty and the result is 0.
inline int PdfPageCount(const QString& file)
{
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(RunTool(QStringLiteral("pdfinfo"), {file})).captured(1).toInt();
}

// The file and its pages as PNG pictures in PRESVO_SCREENSHOTS, for review.
inline void SavePdfPictures(const QString& file, const QString& name)
{
    const QString folder = qEnvironmentVariable("PRESVO_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // QFile::copy does not overwrite, so the picture folder would keep the PDF of an earlier run
    // without this.
    QFile::remove(QDir(folder).filePath(name + QStringLiteral(".pdf")));
    QFile::copy(file, QDir(folder).filePath(name + QStringLiteral(".pdf")));
    // The last argument is a name prefix: pdftoppm adds the page number and ".png" for each page.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                         file, QDir(folder).filePath(name)});
}
