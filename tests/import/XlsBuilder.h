#pragma once
// A small writer of .xls workbooks for tests: the records a test asks for
// (number formats, cells, booleans, merged areas, a sheet list naming sheets
// as often as wanted) in a workbook stream, stored in a compound file. It
// writes what the reader must cope with, including what no spreadsheet
// program writes (one worksheet listed many times).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <algorithm>
#include <array>
#include <cstring>

namespace xlstest {

class Bytes {
public:
    Bytes& u8(int v) { m_b.append(char(v & 0xFF)); return *this; }
    Bytes& u16(int v) { return u8(v).u8(v >> 8); }
    Bytes& u32(quint32 v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
    Bytes& f64(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        return u32(quint32(bits)).u32(quint32(bits >> 32));
    }
    // A string as the workbook stores it: count, option byte (two bytes a character), characters.
    Bytes& text(const QString& s, bool shortCount = false)
    {
        shortCount ? u8(int(s.size())) : u16(int(s.size()));
        u8(1);
        for (QChar c : s)
            u16(c.unicode());
        return *this;
    }
    Bytes& raw(const QByteArray& b) { m_b.append(b); return *this; }
    const QByteArray& bytes() const { return m_b; }

private:
    QByteArray m_b;
};

// One worksheet: its records between BOF and EOF.
class Sheet {
public:
    void number(int col, int row, double value, int xf = 0) { cell(0x0203, col, row, xf, Bytes().f64(value)); }
    void label(int col, int row, const QString& text, int xf = 0) { cell(0x0204, col, row, xf, Bytes().text(text)); }
    void boolean(int col, int row, bool value, int xf = 0) { cell(0x0205, col, row, xf, Bytes().u8(value).u8(0)); }
    // A formula whose last result was a Boolean.
    void booleanFormula(int col, int row, bool value, int xf = 0)
    {
        cell(0x0006, col, row, xf, Bytes().u8(1).u8(0).u8(value).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0).u32(0).u16(0));
    }
    // Merged areas, up to 1027 in one record as the format wants them.
    void merge(const QList<std::array<int, 4>>& areas)   // left, top, right, bottom
    {
        for (qsizetype at = 0; at < areas.size(); at += 1027) {
            const qsizetype n = std::min<qsizetype>(1027, areas.size() - at);
            Bytes b;
            b.u16(int(n));
            for (qsizetype k = at; k < at + n; ++k)
                b.u16(areas[k][1]).u16(areas[k][3]).u16(areas[k][0]).u16(areas[k][2]);
            record(0x00E5, b);
        }
    }
    QByteArray bytes() const { return opened() + head(0x000A, Bytes()); }
    // The sheet without its EOF.
    QByteArray opened() const
    {
        Bytes out;
        out.raw(head(0x0809, Bytes().u16(0x0600).u16(0x0010).u16(0).u16(0).u32(0).u32(0)));
        out.raw(head(0x0200, Bytes().u32(0).u32(0).u16(0).u16(0).u16(0)));
        out.raw(m_records.bytes());
        return out.bytes();
    }
    static QByteArray head(int type, const Bytes& body)
    {
        Bytes b;
        b.u16(type).u16(int(body.bytes().size())).raw(body.bytes());
        return b.bytes();
    }

private:
    void cell(int type, int col, int row, int xf, const Bytes& rest)
    {
        Bytes b;
        b.u16(row).u16(col).u16(xf).raw(rest.bytes());
        record(type, b);
    }
    void record(int type, const Bytes& body) { m_records.raw(head(type, body)); }
    Bytes m_records;
};

class Workbook {
public:
    // A number format; its cell format's index is returned (cell format 0 is General).
    int format(int index, const QString& code)
    {
        m_formats.append({index, code});
        m_xfFormats.append(index);
        return int(m_xfFormats.size()) - 1;
    }
    int addSheet(const Sheet& s)
    {
        m_sheets.append(s.bytes());
        return int(m_sheets.size()) - 1;
    }
    // Records laid out as they stand, counted as a sheet for the list (a
    // worksheet left open so that the next one nests inside it).
    int addRawSheet(const QByteArray& records)
    {
        m_sheets.append(records);
        return int(m_sheets.size()) - 1;
    }
    // An entry of the sheet list: a name and the sheet it stands for.
    void list(const QString& name, int sheet) { m_list.append({name, sheet}); }

    QByteArray stream() const
    {
        Bytes globals;
        globals.raw(Sheet::head(0x0809, Bytes().u16(0x0600).u16(0x0005).u16(0).u16(0).u32(0).u32(0)));
        for (const auto& [index, code] : m_formats)
            globals.raw(Sheet::head(0x041E, Bytes().u16(index).text(code)));
        for (int f : m_xfFormats) {
            Bytes xf;
            xf.u16(0).u16(f);
            for (int k = 0; k < 16; ++k)
                xf.u8(0);
            globals.raw(Sheet::head(0x00E0, xf));
        }
        // The sheet list's size does not depend on the offsets it holds.
        qsizetype listSize = 0;
        for (const auto& entry : m_list)
            listSize += 4 + 6 + 2 + 2 * entry.first.size();
        const qsizetype end = globals.bytes().size() + listSize + 4;   // + EOF
        QList<quint32> offsets;
        qsizetype at = end;
        for (const QByteArray& s : m_sheets) {
            offsets.append(quint32(at));
            at += s.size();
        }
        for (const auto& [name, sheet] : m_list)
            globals.raw(Sheet::head(0x0085, Bytes().u32(offsets[sheet]).u8(0).u8(0).text(name, true)));
        globals.raw(Sheet::head(0x000A, Bytes()));
        QByteArray out = globals.bytes();
        for (const QByteArray& s : m_sheets)
            out += s;
        return out;
    }

    // The workbook stream in a compound file of 512-byte sectors: allocation
    // table sectors first, then the directory, then the stream.
    QByteArray file() const
    {
        QByteArray data = stream();
        const qsizetype streamSectors = (data.size() + 511) / 512;
        data.append(QByteArray(streamSectors * 512 - data.size(), '\0'));
        qsizetype fatSectors = 1;
        while (fatSectors * 128 < fatSectors + 1 + streamSectors)
            ++fatSectors;
        constexpr quint32 end = 0xFFFFFFFE, free = 0xFFFFFFFF, fatMark = 0xFFFFFFFD;
        Bytes header;
        header.raw(QByteArray::fromHex("D0CF11E0A1B11AE1")).raw(QByteArray(16, '\0'));
        header.u16(0x003E).u16(0x0003).u16(0xFFFE).u16(9).u16(6);
        header.raw(QByteArray(10, '\0'));
        header.u32(quint32(fatSectors)).u32(quint32(fatSectors)).u32(0).u32(0);   // FAT count, directory, -, cut-off 0
        header.u32(end).u32(0).u32(end).u32(0);                                   // no mini table, no list sectors
        for (int i = 0; i < 109; ++i)
            header.u32(i < fatSectors ? quint32(i) : free);
        Bytes fat;
        for (qsizetype i = 0; i < fatSectors; ++i)
            fat.u32(fatMark);
        fat.u32(end);   // the directory
        for (qsizetype i = 0; i < streamSectors; ++i)
            fat.u32(i + 1 < streamSectors ? quint32(fatSectors + 2 + i) : end);
        while (fat.bytes().size() < fatSectors * 512)
            fat.u32(free);
        Bytes dir;
        auto entry = [&dir](const QString& name, int type, quint32 start, quint32 size) {
            Bytes e;
            for (QChar c : name)
                e.u16(c.unicode());
            e.raw(QByteArray(64 - 2 * name.size(), '\0'));
            e.u16(int(2 * (name.size() + 1))).u8(type).u8(1);
            e.u32(free).u32(free).u32(type == 5 ? 1 : free);
            e.raw(QByteArray(16 + 4 + 16, '\0'));
            e.u32(start).u32(size).u32(0);
            dir.raw(e.bytes());
        };
        entry(QStringLiteral("Root Entry"), 5, end, 0);
        entry(QStringLiteral("Workbook"), 2, quint32(fatSectors + 1), quint32(stream().size()));
        QByteArray d = dir.bytes();
        d.append(QByteArray(512 - d.size(), '\0'));
        return header.bytes() + fat.bytes() + d + data;
    }

    bool save(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(file()) >= 0;
    }

private:
    QList<QPair<int, QString>> m_formats;
    QList<int> m_xfFormats{0};
    QList<QByteArray> m_sheets;
    QList<QPair<QString, int>> m_list;
};

// Merged areas of 2 x 2 cells tiling the columns A:IT row band by row band,
// one column and one row left free between them: left, top, right, bottom.
inline QList<std::array<int, 4>> tiledAreas(int count)
{
    QList<std::array<int, 4>> areas;
    for (int row = 0; areas.size() < count; row += 3)
        for (int col = 0; col + 1 < 256 && areas.size() < count; col += 3)
            areas.append({col, row, col + 1, row + 1});
    return areas;
}

// A workbook of one sheet, 合并, holding the merged areas and a text in A1.
inline Workbook mergedWorkbook(const QList<std::array<int, 4>>& areas)
{
    Workbook wb;
    Sheet sheet;
    sheet.label(0, 0, QStringLiteral("合并"));
    sheet.merge(areas);
    wb.addSheet(sheet);
    wb.list(QStringLiteral("合并"), 0);
    return wb;
}

} // namespace xlstest
