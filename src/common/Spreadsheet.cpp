#include "Spreadsheet.h"

#include "Files.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstring>
#include <libdeflate.h>
#include <thread>
#include <vector>

// The workbook is written here, as the few parts a spreadsheet program needs: one sheet whose text
// cells carry their text inline (no shared-string table to build), a style for text ("@") and one
// for the bold header, each column's width, and the header row frozen. The parts go into a ZIP
// archive made here in memory, deflated by libdeflate at its quickest level (the copy is written
// while the clerk waits, or just after the send), and the file is put in place durably.
namespace
{
// A spreadsheet's limits: a longer text or a larger table is refused, not cut.
constexpr qsizetype kMostText = 32767;
constexpr qsizetype kMostRows = 1048576;
constexpr qsizetype kMostColumns = 16384;

// A sheet's name: at most 31 characters, none of those a spreadsheet refuses.
QString sheetNameOf(const QString& name)
{
    QString n = name;
    for (const QChar c : QStringLiteral("[]:*?/\\"))
        n.replace(c, QLatin1Char('_'));
    return n.isEmpty() ? QStringLiteral("Sheet1") : n.left(31);
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// "_x" with four hex digits and "_" is how a sheet spells a character XML cannot carry: such a
// text of the cell's own keeps its underscore escaped, so it reads back as typed.
bool looksEscaped(const QString& s, qsizetype i)
{
    if (i + 6 >= s.size() || s[i + 1] != u'x' || s[i + 6] != u'_') return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isHex(s[k])) return false;
    return true;
}

char* putEscapedCode(char* p, uint code)
{
    static const char hex[] = "0123456789ABCDEF";
    *p++ = '_';
    *p++ = 'x';
    for (int shift = 12; shift >= 0; shift -= 4)
        *p++ = hex[(code >> shift) & 0xF];
    *p++ = '_';
    return p;
}

char* putUtf8(char* p, char32_t u)
{
    if (u < 0x800) {
        *p++ = static_cast<char>(0xC0 | (u >> 6));
    } else if (u < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (u >> 12));
        *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (u >> 18));
        *p++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (u & 0x3F));
    return p;
}

char* putBytes(char* p, const char* text, qsizetype n)
{
    std::memcpy(p, text, static_cast<size_t>(n));
    return p + n;
}

// One UTF-16 unit (or a pair) as XML character data in UTF-8; `i` moves past what was taken.
char* putCharacter(char* p, const QString& s, qsizetype& i)
{
    const char16_t c = s.constData()[i].unicode();
    if (c < 0x80) {
        if (c == u'&') return putBytes(p, "&amp;", 5);
        if (c == u'<') return putBytes(p, "&lt;", 4);
        if (c == u'>') return putBytes(p, "&gt;", 4);
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return putEscapedCode(p, c);
        if (c == u'_' && looksEscaped(s, i)) return putBytes(p, "_x005F_", 7);
        *p++ = static_cast<char>(c);
        return p;
    }
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s.constData()[i + 1].isLowSurrogate()) {
        ++i;
        return putUtf8(p, QChar::surrogateToUcs4(c, s.constData()[i].unicode()));
    }
    if (QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF) return putUtf8(p, 0xFFFD); // none XML carries
    return putUtf8(p, c);
}

// A plain decimal ("12", "-3.5") is written as it stands; anything else a number reads as goes
// through its value.
bool plainDecimal(const QString& s)
{
    const auto digitAt = [&s](qsizetype i) { return i < s.size() && s[i] >= u'0' && s[i] <= u'9'; };
    qsizetype i = s.startsWith(u'-') ? 1 : 0;
    const qsizetype digits = i;
    while (digitAt(i))
        ++i;
    if (i == digits || i - digits > 15) return false;
    if (i == s.size()) return true;
    if (s[i] != u'.' || ++i == s.size()) return false;
    while (digitAt(i))
        ++i;
    return i == s.size();
}

// A run of the sheet's rows as XML, written through a cursor into one buffer grown as it fills,
// with the widths its cells need.
class SheetWriter
{
public:
    SheetWriter(qsizetype columns, qsizetype expected) : widths_(columns, 4)
    {
        out_.resize(expected + 4096);
        p_ = out_.data();
    }
    bool tooLong() const { return tooLong_; }

    void row(qsizetype r, const QStringList& cells, const QList<CellKind>& kinds, char style)
    {
        room(32);
        p_ = putBytes(p_, "<row r=\"", 8);
        p_ = std::to_chars(p_, p_ + 12, r + 1).ptr;
        *p_++ = '"';
        *p_++ = '>';
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (style != '2' && c < kinds.size() && kinds[c] == CellKind::Number && number(c, cells[c]))
                continue;
            text(c, cells[c], style);
        }
        put("</row>");
    }

    // The cursor points into the buffer: a writer is not copied.
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;
    const QList<qsizetype>& widths() const { return widths_; }
    qsizetype size() const { return p_ - out_.data(); }
    QByteArray take()
    {
        out_.resize(p_ - out_.data());
        return std::move(out_);
    }

private:
    void room(qsizetype n)
    {
        const qsizetype at = p_ - out_.data();
        if (at + n <= out_.size()) return;
        out_.resize(std::max(out_.size() * 2, at + n));
        p_ = out_.data() + at;
    }
    void put(const char* text)
    {
        const qsizetype n = static_cast<qsizetype>(std::strlen(text));
        room(n);
        p_ = putBytes(p_, text, n);
    }
    // A text cell with its style (1 text, 2 the bold header).
    void text(qsizetype column, const QString& value, char style)
    {
        if (value.size() > kMostText) tooLong_ = true;
        room(64 + value.size() * 7); // the longest a unit becomes ("_x0001_")
        if (value.isEmpty()) {       // a blank cell, formatted as text
            p_ = putBytes(p_, "<c s=\"", 6);
            *p_++ = style;
            p_ = putBytes(p_, "\"/>", 3);
            return;
        }
        const bool spaced = value.front().isSpace() || value.back().isSpace();
        p_ = putBytes(p_, "<c s=\"", 6);
        *p_++ = style;
        p_ = spaced ? putBytes(p_, "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">", 44)
                    : putBytes(p_, "\" t=\"inlineStr\"><is><t>", 23);
        char* const begin = p_;
        for (qsizetype i = 0; i < value.size(); ++i)
            p_ = putCharacter(p_, value, i);
        if (column < widths_.size()) widths_[column] = std::max<qsizetype>(widths_[column], p_ - begin);
        p_ = putBytes(p_, "</t></is></c>", 13);
    }
    // A number cell, when the text reads as a finite number.
    bool number(qsizetype column, const QString& cell)
    {
        const bool padded = !cell.isEmpty() && (cell.front().isSpace() || cell.back().isSpace());
        const QString value = padded ? cell.trimmed() : cell;
        QByteArray digits;
        if (plainDecimal(value)) {
            digits = value.toLatin1();
        } else {
            bool ok = false;
            const double v = value.toDouble(&ok);
            if (!ok || !std::isfinite(v)) return false;
            digits = QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
        }
        room(16 + digits.size());
        p_ = putBytes(p_, "<c><v>", 6);
        p_ = putBytes(p_, digits.constData(), digits.size());
        p_ = putBytes(p_, "</v></c>", 8);
        if (column < widths_.size()) widths_[column] = std::max(widths_[column], value.size());
        return true;
    }

    QByteArray out_;
    char* p_;
    QList<qsizetype> widths_;
    bool tooLong_ = false;
};

// The XML of a run of rows, with the widths its cells need.
struct RowsPart {
    QByteArray xml;
    QList<qsizetype> widths;
    bool tooLong = false;
};

// The rows from `first` up to `end`, each numbered after the header.
RowsPart rowsXml(const QList<QStringList>& rows, qsizetype first, qsizetype end, qsizetype columns,
                 const QList<CellKind>& kinds)
{
    SheetWriter w(columns, (end - first) * (columns * 40 + 20));
    for (qsizetype r = first; r < end; ++r)
        w.row(r + 1, rows[r], kinds, '1');
    return {w.take(), w.widths(), w.tooLong()};
}

// The sheet: many rows are written in parts on threads of their own and joined in their order;
// the columns' widths are the widest any part found.
QByteArray sheetXml(const QStringList& header, const QList<QStringList>& rows, const QList<CellKind>& kinds,
                    bool& refused)
{
    const qsizetype columns = header.size();
    const qsizetype count =
        rows.size() < 4000 ? 1 : std::clamp<qsizetype>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<RowsPart> parts(static_cast<size_t>(count));
    {
        std::vector<std::thread> threads;
        for (qsizetype k = 1; k < count; ++k)
            threads.emplace_back([&, k] {
                parts[static_cast<size_t>(k)] =
                    rowsXml(rows, rows.size() * k / count, rows.size() * (k + 1) / count, columns, kinds);
            });
        parts[0] = rowsXml(rows, 0, rows.size() / count, columns, kinds);
        for (std::thread& t : threads)
            t.join();
    }
    SheetWriter head(columns, columns * 40 + 20);
    head.row(0, header, kinds, '2');
    QList<qsizetype> widths = head.widths();
    refused = head.tooLong();
    qsizetype total = columns * 80 + head.size() + 1024;
    for (const RowsPart& p : parts) {
        refused = refused || p.tooLong;
        total += p.xml.size();
        for (qsizetype c = 0; c < columns; ++c)
            widths[c] = std::max(widths[c], p.widths[c]);
    }
    QByteArray out;
    out.reserve(total);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
           "activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/></sheetView>"
           "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (columns > 0) {
        out += "<cols>";
        for (qsizetype c = 0; c < columns; ++c)
            out += "<col min=\"" + QByteArray::number(c + 1) + "\" max=\"" + QByteArray::number(c + 1) +
                   "\" width=\"" + QByteArray::number(std::min<qsizetype>(widths[c], 60) + 2) +
                   "\" style=\"1\" customWidth=\"1\"/>";
        out += "</cols>";
    }
    out += "<sheetData>";
    out += head.take();
    for (RowsPart& p : parts)
        out += std::exchange(p.xml, QByteArray());
    out += "</sheetData></worksheet>";
    return out;
}

QByteArray workbookXml(const QString& sheetName)
{
    const QString n = sheetNameOf(sheetName);
    QByteArray name(n.size() * 7, Qt::Uninitialized);
    char* p = name.data();
    for (qsizetype i = 0; i < n.size(); ++i)
        p = putCharacter(p, n, i);
    name.resize(p - name.data());
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<sheets><sheet name=\"" +
           name.replace('"', "&quot;") + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

struct Part {
    QByteArray name;
    QByteArray data;
};

void putLe(QByteArray& out, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A ZIP entry's header fields after the signature and versions: flags (UTF-8 names), method, the
// time (the format's first day: the copy carries no time of its own), CRC and sizes, name length
// and an empty extra field.
void putEntryFields(QByteArray& out, const Part& p, quint32 crc, quint32 packed, bool deflated)
{
    putLe(out, 0x0800, 2);
    putLe(out, deflated ? 8 : 0, 2);
    putLe(out, 0, 2);
    putLe(out, (0 << 9) | (1 << 5) | 1, 2);
    putLe(out, crc, 4);
    putLe(out, packed, 4);
    putLe(out, static_cast<quint32>(p.data.size()), 4);
    putLe(out, static_cast<quint32>(p.name.size()), 2);
    putLe(out, 0, 2);
}

void patchLe(QByteArray& out, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One entry: its local header, then its data deflated straight into the archive (stored when that
// is no smaller); the header's CRC and size are filled in after. Its central record goes to
// `directory`.
bool addEntry(libdeflate_compressor* deflater, QByteArray& out, QByteArray& directory, const Part& p)
{
    if (p.data.size() >= 0xFFFFFFFFLL || out.size() >= 0xFFFFFFFFLL) return false;
    const quint32 crc = libdeflate_crc32(0, p.data.constData(), static_cast<size_t>(p.data.size()));
    const quint32 offset = static_cast<quint32>(out.size());
    putLe(out, 0x04034b50, 4);
    putLe(out, 20, 2);
    const qsizetype fields = out.size();
    putEntryFields(out, p, crc, 0, true);
    out += p.name;
    const qsizetype at = out.size();
    const size_t bound = libdeflate_deflate_compress_bound(deflater, static_cast<size_t>(p.data.size()));
    out.resize(at + static_cast<qsizetype>(bound));
    const size_t n = libdeflate_deflate_compress(deflater, p.data.constData(),
                                                 static_cast<size_t>(p.data.size()), out.data() + at, bound);
    const bool deflated = n > 0 && static_cast<qsizetype>(n) < p.data.size();
    out.resize(at + (deflated ? static_cast<qsizetype>(n) : 0));
    if (!deflated) {
        out += p.data;
        out[fields + 2] = 0; // the method: stored
    }
    const quint32 packed = static_cast<quint32>(out.size() - at);
    patchLe(out, fields + 12, packed);
    putLe(directory, 0x02014b50, 4);
    putLe(directory, 20, 2);
    putLe(directory, 20, 2);
    putEntryFields(directory, p, crc, packed, deflated);
    putLe(directory, 0, 2); // comment
    putLe(directory, 0, 2); // disk
    putLe(directory, 0, 2); // internal attributes
    putLe(directory, 0, 4); // external attributes
    putLe(directory, offset, 4);
    directory += p.name;
    return true;
}

// The parts as one ZIP archive, each deflated at libdeflate's quickest level; empty when a part is
// too large for the format.
QByteArray zipOf(const QList<Part>& parts)
{
    libdeflate_compressor* deflater = libdeflate_alloc_compressor(1);
    if (!deflater) return {};
    QByteArray out, directory;
    bool ok = true;
    for (const Part& p : parts)
        ok = ok && addEntry(deflater, out, directory, p);
    libdeflate_free_compressor(deflater);
    if (!ok) return {};
    const quint32 at = static_cast<quint32>(out.size());
    out += directory;
    putLe(out, 0x06054b50, 4);
    putLe(out, 0, 4); // this disk, the directory's disk
    putLe(out, static_cast<quint32>(parts.size()), 2);
    putLe(out, static_cast<quint32>(parts.size()), 2);
    putLe(out, static_cast<quint32>(directory.size()), 4);
    putLe(out, at, 4);
    putLe(out, 0, 2); // comment
    return out;
}

// The parts every workbook of one sheet has, the same each time.
QList<Part> fixedParts()
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const QByteArray rels = "http://schemas.openxmlformats.org/package/2006/relationships";
    const QByteArray officeRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    return {
        {"[Content_Types].xml",
         head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" "
                "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/styles.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                "</Types>"},
        {"_rels/.rels", head + "<Relationships xmlns=\"" + rels + "\"><Relationship Id=\"rId1\" Type=\"" +
                            officeRels + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/_rels/workbook.xml.rels",
         head + "<Relationships xmlns=\"" + rels + "\"><Relationship Id=\"rId1\" Type=\"" + officeRels +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + officeRels +
             "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/styles.xml",
         head +
             "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
             "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
             "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
             "borderId=\"0\"/></cellStyleXfs>"
             "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
             "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
             "applyNumberFormat=\"1\"/>"
             "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
             "applyFont=\"1\"/></cellXfs>"
             "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
             "</styleSheet>"},
    };
}
} // namespace

bool WriteSpreadsheet(const QString& path, const QString& sheetName, const QStringList& header,
                      const QList<QStringList>& rows, const QList<CellKind>& kinds)
{
    if (rows.size() + 1 > kMostRows || header.size() > kMostColumns) return false;
    for (const QStringList& r : rows)
        if (r.size() > kMostColumns) return false;
    bool refused = false;
    QList<Part> parts = fixedParts();
    parts << Part{"xl/workbook.xml", workbookXml(sheetName)}
          << Part{"xl/worksheets/sheet1.xml", sheetXml(header, rows, kinds, refused)};
    if (refused) return false;
    const QByteArray book = zipOf(parts);
    return !book.isEmpty() && WritePrivateFileDurably(path, book);
}

QList<CellKind> NumberColumns(const QStringList& header, const QStringList& numberColumns)
{
    QList<CellKind> out;
    for (const QString& h : header)
        out << (numberColumns.contains(h) ? CellKind::Number : CellKind::Text);
    return out;
}

QString SpreadsheetNameOf(const QString& csvPath)
{
    const QFileInfo f(csvPath);
    return f.path() + QLatin1Char('/') + f.completeBaseName() + QStringLiteral(".xlsx");
}
