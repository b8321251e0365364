// The export writer's Excel 97-2003 workbooks (see ExportWriter.h).
#include "ExportFormats.h"

#include <functional>

#include <QHash>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace kvui::exportformats {

namespace {

// ---- Excel 97-2003 workbook: BIFF8 records in the "Workbook" stream of a compound file

class ByteWriter {
public:
    // Bytes built little-endian, low byte first, as BIFF8 and compound files store them:
    // u16(0x1234) appends 34 then 12.
    QByteArray data;
    void u8(int v) { data.append(char(v & 0xFF)); }
    void u16(int v) { u8(v); u8(v >> 8); }
    void u32(quint32 v) { u16(int(v & 0xFFFF)); u16(int(v >> 16)); }
    // Copies the IEEE 754 bit pattern with memcpy to avoid breaking aliasing rules, then writes
    // the low 32 bits first.
    void f64(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        u32(quint32(bits & 0xFFFFFFFFu));
        u32(quint32(bits >> 32));
    }
    // UTF-16 code units only, with no length and no terminator; callers add those where a record
    // needs them.
    void utf16(const QString& s)
    {
        for (QChar c : s)
            u16(c.unicode());
    }
    // A record: type, length and body.
    void record(int type, const QByteArray& body)
    {
        u16(type);
        // The length field is 16 bits. The shared strings and merged ranges are split so that each
        // record body stays within 8224 bytes.
        u16(int(body.size()));
        data.append(body);
    }
};

// Lays the cell model out as a single worksheet in a BIFF8 workbook. Text cut to the cell limit is
// recorded in m_cutCells during render.
class XlsProvider : public ExportProvider {
public:
    XlsProvider(const QString& f) : ExportProvider(ExportXls, f) {}
protected:
    void render(Output& out) const override;
private:
    // The first 16 XF records are the 15 style formats and the default cell format 15. xfIndex
    // counts the cell formats from here.
    static constexpr int CellXfBase = 16;
};

// The compound file around one stream (sectors of 512 bytes, no mini stream:
// the stream is padded to at least 4096 bytes).
void WriteCompoundFile(QByteArray& stream, const QString& streamName, const std::function<void(const QByteArray&)>& write)
{
    constexpr quint32 FreeSect = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSect = 0xFFFFFFFD, DifSect = 0xFFFFFFFC;
    // Streams below the 4096-byte cutoff named in the header would belong in a mini stream, so
    // padding to 4096 keeps this one in ordinary sectors.
    const qsizetype size = std::max<qsizetype>(stream.size(), 4096);
    stream.append(QByteArray(size - stream.size(), '\0'));
    const quint32 streamSize = quint32(stream.size());
    // Pads to whole sectors. streamSize, taken before this padding, is the length the directory
    // records. For example, 5000 bytes pad to 5120, so w is 10.
    stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
    const quint32 w = quint32(stream.size() / 512);
    // The FAT must map itself and the DIF sectors, so its size depends on itself; the loop repeats
    // until fat and dif stop changing. A FAT sector holds 128 entries, the header lists 109 FAT
    // sectors and each DIF sector 127 more. With w = 10 there are 12 entries, so one FAT sector
    // suffices at once.
    quint32 fat = 1, dif = 0;
    for (;;) {
        const quint32 need = w + 1 + fat + dif;
        const quint32 f = (need + 127) / 128;
        const quint32 d = f > 109 ? (f - 109 + 126) / 127 : 0;
        if (f == fat && d == dif)
            break;
        fat = f;
        dif = d;
    }
    // Sector layout: the stream in sectors 0 to w-1, the directory in sector w, then the FAT
    // sectors and then the DIF sectors. The pieces are written in this same order at the end.
    const quint32 dirSector = w, fatStart = w + 1, difStart = w + 1 + fat;
    const quint32 total = difStart + dif;
    QList<quint32> table(fat * 128, FreeSect);
    // Stream sectors are chained in order, and the last one ends the chain.
    for (quint32 i = 0; i < w; ++i)
        table[i] = i + 1 < w ? i + 1 : EndOfChain;
    table[dirSector] = EndOfChain;
    for (quint32 i = 0; i < fat; ++i)
        table[fatStart + i] = FatSect;
    for (quint32 i = 0; i < dif; ++i)
        table[difStart + i] = DifSect;
    Q_UNUSED(total);

    // The 512-byte header: version 3 with sector shift 9, i.e. 512-byte sectors, and the counts
    // and start sectors computed above.
    ByteWriter h;
    h.data.append(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    h.data.append(QByteArray(16, '\0'));
    h.u16(0x003E); h.u16(0x0003); h.u16(0xFFFE); h.u16(9); h.u16(6);
    h.data.append(QByteArray(6, '\0'));
    // After the FAT count come the directory's first sector and the 4096-byte mini-stream cutoff
    // that matches the padding.
    h.u32(0); h.u32(fat); h.u32(dirSector); h.u32(0); h.u32(4096);
    h.u32(EndOfChain); h.u32(0);
    // The DIF chain is needed only when the 109 header slots cannot list every FAT sector.
    h.u32(dif ? difStart : EndOfChain); h.u32(dif);
    for (quint32 i = 0; i < 109; ++i)
        h.u32(i < fat ? fatStart + i : FreeSect);

    ByteWriter dir;
    // Each entry is 128 bytes. The name is in UTF-16 with a terminator, padded to 64 bytes,
    // followed by its byte length, type, colour, sibling and child ids, zeroed class and times,
    // start sector and size. Four entries fill the single directory sector.
    auto entry = [&](const QString& name, int type, quint32 child, quint32 start, quint32 sz) {
        const int before = int(dir.data.size());
        dir.utf16(name);
        dir.u16(0);
        dir.data.append(QByteArray(64 - (dir.data.size() - before), '\0'));
        dir.u16(name.isEmpty() ? 0 : int(name.size() + 1) * 2);
        dir.u8(type);
        dir.u8(type ? 1 : 0);
        dir.u32(FreeSect); dir.u32(FreeSect); dir.u32(child);
        dir.data.append(QByteArray(16 + 4 + 16, '\0'));
        dir.u32(start); dir.u32(sz); dir.u32(0);
    };
    // The root storage has entry 1, the stream, as its only child. Its start is EndOfChain because
    // there is no mini stream. Two empty entries fill the sector.
    entry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    entry(streamName, 2, FreeSect, 0, streamSize);
    entry(QString(), 0, FreeSect, 0, 0);
    entry(QString(), 0, FreeSect, 0, 0);

    ByteWriter fatBytes;
    for (quint32 v : table)
        fatBytes.u32(v);
    ByteWriter difBytes;
    // Each DIF sector lists the FAT sectors beyond the header's 109 and ends with the next DIF
    // sector or EndOfChain.
    for (quint32 d = 0; d < dif; ++d) {
        for (quint32 k = 0; k < 127; ++k) {
            const quint32 index = 109 + d * 127 + k;
            difBytes.u32(index < fat ? fatStart + index : FreeSect);
        }
        difBytes.u32(d + 1 < dif ? difStart + d + 1 : EndOfChain);
    }
    // Piece by piece: the stream is not copied once more.
    write(h.data);
    write(stream);
    write(dir.data);
    write(fatBytes.data);
    write(difBytes.data);
}

void XlsProvider::render(Output& out) const
{
    // A BIFF8 worksheet holds at most 65536 rows and 256 columns. The check runs before any record
    // is built, so nothing is written for such a sheet.
    if (m_rows > 65536 || m_columns > 256)
        throw ExportError(QStringLiteral("导出的数据超出了 Excel 工作表的范围(65536 行, 256 列)。").toStdString());

    // Colours: the palette holds 56 entries (indexes 8 to 63); the colours met first
    // take them, any further colour uses the nearest one.
    QList<QRgb> palette;
    // Returns 8 plus the palette position. An exact match comes first, then a free slot, then the
    // nearest colour by squared RGB distance: with the palette full, (250,250,250) maps to white
    // at distance 75 unless a nearer entry exists. Masking drops the alpha.
    auto colorIndex = [&palette](const QColor& c) -> int {
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        for (int i = 0; i < palette.size(); ++i)
            if (palette[i] == rgb)
                return 8 + i;
        if (palette.size() < 56) {
            palette.append(rgb);
            return 8 + int(palette.size()) - 1;
        }
        int best = 0;
        long bestDist = LONG_MAX;
        for (int i = 0; i < palette.size(); ++i) {
            const long dr = qRed(palette[i]) - qRed(rgb), dg = qGreen(palette[i]) - qGreen(rgb),
                       db = qBlue(palette[i]) - qBlue(rgb);
            const long dist = dr * dr + dg * dg + db * db;
            if (dist < bestDist) {
                bestDist = dist;
                best = i;
            }
        }
        return 8 + best;
    };
    // Black and white first, so that the usual colours map exactly.
    colorIndex(Qt::black);
    colorIndex(Qt::white);

    // Cell formats: one per style and number format (0 general, 1 date, 2 date and time), made as cells need them.
    struct Xf { int style; int format; };
    QList<Xf> xfs;
    // The XF index for a style and number format; a pair gets a new entry the first time a cell
    // uses it.
    auto xfIndex = [&xfs](int style, int format) {
        for (int i = 0; i < xfs.size(); ++i)
            if (xfs[i].style == style && xfs[i].format == format)
                return CellXfBase + i;
        // A workbook holds about 4000 cell formats; past that, cells keep only their number format.
        if (xfs.size() >= 3900)
            return CellXfBase + format;
        xfs.append(Xf{style, format});
        return CellXfBase + int(xfs.size()) - 1;
    };
    // The default style's three formats take indexes 16, 17 and 18, which the fallback CellXfBase
    // + format above relies on.
    for (int format = 0; format < 3; ++format)
        xfIndex(m_defaultStyle, format);

    // Shared strings and the sheet's records.
    QStringList strings;
    QHash<QString, int> stringIndex;
    // stringTotal counts every text cell, and strings holds each distinct text once; the SST
    // header records both.
    int stringTotal = 0;
    ByteWriter sheet;
    {
        ByteWriter b;
        // DIMENSIONS gives the first row, last row plus one, first column and last column plus
        // one.
        b.u32(0); b.u32(quint32(m_rows)); b.u16(0); b.u16(m_columns); b.u16(0);
        sheet.record(0x0200, b.data);   // DIMENSIONS
    }
    for (int c = 0; c < m_columns; ++c) {
        ByteWriter b;
        // Width in 1/256 of a character, taking 7 pixels per character: 64 px gives 64·256/7 =
        // 2340. The 15 is the default cell format.
        b.u16(c); b.u16(c); b.u16(std::min(0xFFFF, columnWidth(c) * 256 / 7)); b.u16(15); b.u16(0); b.u16(0);
        sheet.record(0x007D, b.data);   // COLINFO
    }
    for (int r = 0; r < m_rows; ++r) {
        ByteWriter b;
        // Height in twips, 15 per pixel: 19 px gives 285, capped at 0x7FFF.
        b.u16(r); b.u16(0); b.u16(m_columns); b.u16(std::min(0x7FFF, rowHeight(r) * 15)); b.u16(0); b.u16(0);
        b.u16(0x0140); b.u16(0x000F);
        sheet.record(0x0208, b.data);   // ROW
    }
    // Every cell gets a record; an empty one gets a BLANK so its style and borders still show.
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            const Cell& cl = cell(c, r);
            const QVariant& v = cl.value;
            const int style = cellStyleIndex(cl);
            ByteWriter b;
            b.u16(r); b.u16(c);
            const bool empty = !v.isValid() || v.isNull() || plainText(v).isEmpty();
            if (empty) {
                b.u16(xfIndex(style, 0));
                sheet.record(0x0201, b.data);   // BLANK
            } else if (isNumber(v)) {
                b.u16(xfIndex(style, 0));
                b.f64(v.toDouble());
                sheet.record(0x0203, b.data);   // NUMBER
            } else if (double serial = 0; isDate(v) && workbookDaySerial(v, &serial)) {
                b.u16(xfIndex(style, hasTime(v) ? 2 : 1));
                b.f64(serial);
                sheet.record(0x0203, b.data);
            } else {
                QString text = plainText(v);
                // Dropping carriage returns turns CRLF line breaks into single line feeds.
                text.remove(u'\r');
                // If unit 32766 is a high surrogate, only 32766 units are kept, so the pair stays
                // whole.
                if (text.size() > XlsCellTextLimit) {
                    // never half a character outside the basic plane
                    text.truncate(text.at(XlsCellTextLimit - 1).isHighSurrogate() ? XlsCellTextLimit - 1
                                                                                  : XlsCellTextLimit);
                    m_cutCells << CellAddress(c, r);
                }
                // Equal texts share one SST entry, and each LABELSST holds only its index.
                auto it = stringIndex.constFind(text);
                int index;
                if (it == stringIndex.constEnd()) {
                    index = int(strings.size());
                    strings.append(text);
                    stringIndex.insert(text, index);
                } else {
                    index = *it;
                }
                ++stringTotal;
                b.u16(xfIndex(style, 0));
                b.u32(quint32(index));
                sheet.record(0x00FD, b.data);   // LABELSST
            }
        }
    // Merged ranges, at most 1026 to a record.
    QList<std::array<int, 4>> merges;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            const Cell& cl = cell(c, r);
            // Only the top-left cell of a merge adds a range, given as first row, last row, first
            // column and last column.
            if (!cl.covered && (cl.mergeAcross > 0 || cl.mergeDown > 0))
                merges.append({r, r + cl.mergeDown, c, c + cl.mergeAcross});
        }
    // 1026 ranges take 2 + 1026·8 = 8210 bytes, just within the 8224-byte body limit.
    for (qsizetype first = 0; first < merges.size(); first += 1026) {
        ByteWriter b;
        const qsizetype n = std::min<qsizetype>(1026, merges.size() - first);
        b.u16(int(n));
        for (qsizetype i = first; i < first + n; ++i)
            for (int k : merges[i])
                b.u16(k);
        sheet.record(0x00E5, b.data);   // MERGEDCELLS
    }
    {
        ByteWriter b;
        b.u16(0x06B6); b.u16(0); b.u16(0); b.u16(0x40); b.u16(0); b.u16(0); b.u16(0); b.u32(0);
        sheet.record(0x023E, b.data);   // WINDOW2
    }
    sheet.record(0x000A, QByteArray());   // EOF

    // Colours of the cell formats, so that the palette is complete before it is written.
    struct XfColors { int fill, font, border[4]; };
    QList<XfColors> xfColors;
    // xfs is complete only once every cell is written, so the colours are gathered here. A side
    // without a border gets colour 0.
    for (const Xf& xf : xfs) {
        const ExportCellStyle& s = m_styles[xf.style];
        XfColors xc;
        xc.fill = colorIndex(s.brushColor);
        xc.font = colorIndex(s.fontColor);
        for (int k = 0; k < 4; ++k)
            xc.border[k] = s.borders[k].width > 0 ? colorIndex(s.borders[k].color) : 0;
        xfColors.append(xc);
    }

    // The BIFF8 version 0x0600 comes first, then the substream kind: 0x0005 for the workbook
    // globals, 0x0010 for the worksheet.
    auto bof = [](int kind) {
        ByteWriter b;
        b.u16(0x0600); b.u16(kind); b.u16(0x0DBB); b.u16(0x07CC); b.u32(0); b.u32(0x06);
        return b.data;
    };
    // Height is in twentieths of a point, so 9 pt gives 180, and the weight is 700 for bold, else
    // 400. The name is cut to 255 characters because its length is one byte, then written as
    // UTF-16 (flag 1).
    auto font = [](const QString& name, int size, bool bold, bool italic, bool underline, bool strike, int color) {
        ByteWriter b;
        b.u16(std::max(1, size) * 20);
        b.u16((italic ? 0x02 : 0) | (strike ? 0x08 : 0));
        b.u16(color); b.u16(bold ? 700 : 400); b.u16(0); b.u8(underline ? 1 : 0); b.u8(0); b.u8(1); b.u8(0);
        const QString n = name.left(255);
        b.u8(int(n.size())); b.u8(1); b.utf16(n);
        return b.data;
    };
    // A 16-bit character count, flag 1 for UTF-16, then the characters.
    auto xlString = [](ByteWriter& b, const QString& s) { b.u16(int(s.size())); b.u8(1); b.utf16(s); };

    ByteWriter g;
    g.record(0x0809, bof(0x0005));
    { ByteWriter b; b.u16(0x04B0); g.record(0x0042, b.data); }                    // CODEPAGE: UTF-16
    { ByteWriter b; b.u16(0); b.u16(0); b.u16(0x3000); b.u16(0x1E00); b.u16(0x0038); b.u16(0); b.u16(0); b.u16(1); b.u16(0x0258);
      g.record(0x003D, b.data); }                                                  // WINDOW1
    const ExportCellStyle& d = m_styles[m_defaultStyle];
    // Fonts 0 to 3 use the default style.
    for (int i = 0; i < 4; ++i)
        g.record(0x0031, font(d.fontName, d.fontSize, false, false, false, false, 0x7FFF));
    // The fonts of the cell formats, each written once: indexes 5 and up (index 4 does not exist).
    QList<QByteArray> fonts;
    QList<int> xfFont;
    // Identical FONT bodies share one record, and xfFont maps each format to its font, so the
    // first distinct font is index 5.
    for (int i = 0; i < xfs.size(); ++i) {
        const ExportCellStyle& s = m_styles[xfs[i].style];
        const QByteArray f = font(s.fontName, s.fontSize, s.bold, s.italic, s.underline, s.strikeOut, xfColors[i].font);
        qsizetype at = fonts.indexOf(f);
        if (at < 0) {
            fonts.append(f);
            at = fonts.size() - 1;
        }
        xfFont.append(5 + int(at));
    }
    for (const QByteArray& f : std::as_const(fonts))
        g.record(0x0031, f);
    { ByteWriter b; b.u16(164); xlString(b, QStringLiteral("yyyy/mm/dd")); g.record(0x041E, b.data); }
    { ByteWriter b; b.u16(165); xlString(b, QStringLiteral("yyyy/mm/dd hh:mm:ss")); g.record(0x041E, b.data); }
    // Style formats 0 to 14 and the default cell format 15.
    for (int i = 0; i < 16; ++i) {
        ByteWriter b;
        b.u16(0); b.u16(0); b.u16(i < 15 ? 0xFFF5 : 0x0001); b.u8(0x20); b.u8(0); b.u8(0); b.u8(i < 15 ? 0xF4 : 0);
        b.u32(0); b.u32(0); b.u16(0x20C0);
        g.record(0x00E0, b.data);
    }
    // One XF per entry of xfs, in order, so XF CellXfBase + i is the index xfIndex returned.
    for (int i = 0; i < xfs.size(); ++i) {
        const ExportCellStyle& s = m_styles[xfs[i].style];
        const XfColors& xc = xfColors[i];
        ByteWriter b;
        b.u16(xfFont[i]);
        // The number formats 164 and 165 are the FORMAT records above; 0 is general.
        b.u16(xfs[i].format == 1 ? 164 : xfs[i].format == 2 ? 165 : 0);
        b.u16(0x0001);
        // Right wins over centre, and anything else is left: AlignRight|AlignHCenter gives 3.
        const int h = s.alignment & Qt::AlignRight ? 3 : s.alignment & Qt::AlignHCenter ? 2 : 1;
        b.u8(h | (1 << 4));
        b.u8(0); b.u8(0); b.u8(0xFC);
        // Line code from width: 0 or less gives none, 1 gives 1, 2 and wider give 2.
        auto line = [&s](int side) { return s.borders[side].width <= 0 ? 0 : s.borders[side].width >= 2 ? 2 : 1; };
        // The record orders the sides left, right, top, bottom, hence style sides 0, 2, 1, 3.
        // Colour indexes are masked to 7 bits.
        b.u32(quint32(line(0)) | quint32(line(2)) << 4 | quint32(line(1)) << 8 | quint32(line(3)) << 12
              | quint32(xc.border[0] & 0x7F) << 16 | quint32(xc.border[2] & 0x7F) << 23);
        b.u32(quint32(xc.border[1] & 0x7F) | quint32(xc.border[3] & 0x7F) << 7 | quint32(1) << 26);
        b.u16((xc.fill & 0x7F) | (0x40 << 7));
        g.record(0x00E0, b.data);
    }
    { ByteWriter b; b.u16(0x8000); b.u8(0); b.u8(0xFF); g.record(0x0293, b.data); }   // STYLE Normal
    {
        ByteWriter b;
        b.u16(56);
        for (int i = 0; i < 56; ++i) {
            // Unused slots are white, so the record always carries 56 entries.
            const QRgb rgb = i < palette.size() ? palette[i] : 0xFFFFFF;
            b.u8(qRed(rgb)); b.u8(qGreen(rgb)); b.u8(qBlue(rgb)); b.u8(0);
        }
        g.record(0x0092, b.data);                                                 // PALETTE
    }
    // The body begins after the 4-byte record header. Its first four bytes, the sheet's stream
    // offset, are patched once the globals are complete.
    const qsizetype sheetOffsetAt = g.data.size() + 4;
    { ByteWriter b; b.u32(0); b.u8(0); b.u8(0); b.u8(6); b.u8(1); b.utf16(QStringLiteral("Sheet1"));
      g.record(0x0085, b.data); }                                                  // BOUNDSHEET
    // Shared strings, continued in CONTINUE records past 8224 bytes; a string
    // split there repeats its option byte.
    {
        QList<QByteArray> parts;
        ByteWriter cur;
        // SST header: total text cells, then distinct strings.
        cur.u32(quint32(stringTotal)); cur.u32(quint32(strings.size()));
        constexpr int Limit = 8224;
        for (const QString& s : strings) {
            // A string's 3-byte header is never split: when it would cross the limit, a CONTINUE
            // part starts first.
            if (cur.data.size() + 3 > Limit) {
                parts.append(cur.data);
                cur.data.clear();
            }
            cur.u16(int(s.size())); cur.u8(1);
            int i = 0;
            while (i < s.size()) {
                // Room is counted in UTF-16 units. At 8222 bytes one unit fits; then room 0 starts
                // a CONTINUE with the option byte, leaving room for 4111 units.
                const int room = int((Limit - cur.data.size()) / 2);
                if (room <= 0) {
                    parts.append(cur.data);
                    cur.data.clear();
                    cur.u8(1);
                    continue;
                }
                const int n = std::min(room, int(s.size()) - i);
                cur.utf16(s.mid(i, n));
                i += n;
            }
        }
        parts.append(cur.data);
        for (int i = 0; i < parts.size(); ++i)
            g.record(i == 0 ? 0x00FC : 0x003C, parts[i]);
    }
    g.record(0x000A, QByteArray());

    QByteArray stream = std::move(g.data);
    // The worksheet's BOF follows the globals, so its offset is their size, written little-endian
    // into BOUNDSHEET.
    const quint32 sheetOffset = quint32(stream.size());
    for (int k = 0; k < 4; ++k)
        stream[sheetOffsetAt + k] = char((sheetOffset >> (8 * k)) & 0xFF);
    ByteWriter sheetBof;
    sheetBof.record(0x0809, bof(0x0010));
    stream += sheetBof.data;
    stream += sheet.data;
    // The stream now holds the sheet bytes, so this copy is released before padding and writing.
    sheet.data = QByteArray();
    WriteCompoundFile(stream, QStringLiteral("Workbook"), [&out](const QByteArray& piece) { out.write(piece); });
}

} // namespace

// Creates the workbook provider for one file name.
std::unique_ptr<ExportProvider> createXlsProvider(const QString& fileName)
{
    return std::make_unique<XlsProvider>(fileName);
}

} // namespace kvui::exportformats
