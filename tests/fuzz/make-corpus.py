#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (corpus/<target>/), small real files of each
kind. Run again after changing it; the files are kept in the repository."""
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def out(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode('utf-8'))


# ---- .xlsx: the delivered sample, plus a small workbook with every cell kind ----
def xlsx(shared_inline=False, date1904=False):
    import io
    buf = io.BytesIO()
    z = zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED)
    z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>')
    z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    pr = '<workbookPr date1904="1"/>' if date1904 else ''
    z.writestr('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' + pr + '<sheets><sheet name="档案" sheetId="1" r:id="rId1"/><sheet name="Two" sheetId="2" r:id="rId2"/></sheets></workbook>')
    z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>')
    z.writestr('xl/sharedStrings.xml', '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3"><si><t>档号</t></si><si><r><t>题</t></r><r><t xml:space="preserve">名 </t></r></si><si><t>合同</t></si></sst>')
    z.writestr('xl/styles.xml', '<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd hh:mm"/></numFmts><cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/><xf numFmtId="164" applyNumberFormat="1"/><xf numFmtId="21"/></cellXfs></styleSheet>')
    inline = '<c r="C2" t="inlineStr"><is><t>内联</t></is></c>' if shared_inline else ''
    z.writestr('xl/worksheets/sheet1.xml', '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
               '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="D1" t="str"><v>日期</v></c></row>'
               '<row r="2"><c r="A2"><v>12.5</v></c><c r="B2" t="s"><v>2</v></c>' + inline + '<c r="D2" s="1"><v>43831</v></c><c r="E2" s="2"><v>43831.5</v></c><c r="F2" s="3"><v>0.25</v></c></row>'
               '<row r="4"><c r="A4" t="b"><v>1</v></c><c r="B4" t="e"><v>#N/A</v></c><c r="AA4"><v>-1E+20</v></c></row>'
               '</sheetData></worksheet>')
    z.writestr('xl/worksheets/sheet2.xml', '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row><c><v>1</v></c><c t="s"><v>0</v></c></row><row><c t="inlineStr"><is><t>x</t></is></c></row></sheetData></worksheet>')
    z.close()
    return buf.getvalue()


# Numbers under the number formats other programs write: general words, scientific, zero
# padding, sections, literals, brackets, percent, thousands.
def xlsx_formats():
    import io
    codes = ['General', 'G/通用格式', '0.00E+00', '00000', '0.00;(0.00);"零"', '#,##0.00_);[Red](#,##0.00)',
             '[$¥-804]#,##0', '0.0%', '0"份"', '#,##0,', '\\-@', 'yyyy"年"m"月"d"日"', '[h]:mm:ss']
    buf = io.BytesIO()
    z = zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED)
    z.writestr(zipfile.ZipInfo('xl/workbook.xml', (2013, 7, 12, 0, 0, 0)), '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="格式" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr(zipfile.ZipInfo('xl/_rels/workbook.xml.rels', (2013, 7, 12, 0, 0, 0)), '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>')
    fmts = ''.join('<numFmt numFmtId="%d" formatCode="%s"/>' % (164 + i, c.replace('&', '&amp;').replace('"', '&quot;')) for i, c in enumerate(codes))
    xfs = ''.join('<xf numFmtId="%d" applyNumberFormat="1"/>' % (164 + i) for i in range(len(codes)))
    z.writestr(zipfile.ZipInfo('xl/styles.xml', (2013, 7, 12, 0, 0, 0)), '<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="%d">%s</numFmts><cellXfs count="%d"><xf numFmtId="0"/>%s<xf numFmtId="11"/><xf numFmtId="49"/></cellXfs></styleSheet>' % (len(codes), fmts, len(codes) + 3, xfs))
    values = ['1001', '12345.5', '-42', '1.234567890123457E+19', '0.30000000000000004', '0', '-0.004', '2.675']
    rows = '<row r="1"><c r="A1" t="inlineStr"><is><t>值</t></is></c></row>'
    for r, v in enumerate(values * 2, start=2):
        rows += '<row r="%d">' % r + ''.join('<c r="%s%d" s="%d"><v>%s</v></c>' % (chr(65 + s), r, s, v) for s in range(len(codes) + 3)) + '</row>'
    z.writestr(zipfile.ZipInfo('xl/worksheets/sheet1.xml', (2013, 7, 12, 0, 0, 0)), '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + rows + '</sheetData></worksheet>')
    z.close()
    return buf.getvalue()


out('xlsx', 'formats.xlsx', xlsx_formats())
out('xlsx', 'kinds.xlsx', xlsx())
out('xlsx', 'inline-1904.xlsx', xlsx(shared_inline=True, date1904=True))
out('xlsx', 'archives.xlsx', open(os.path.join(ROOT, 'share', 'archives.xlsx'), 'rb').read())


# ---- .xls: a BIFF8 workbook in a compound file ----
def rec(kind, body=b''):
    return struct.pack('<HH', kind, len(body)) + body


def xl_string(text, length_bytes=2):
    raw = text.encode('utf-16-le')
    head = struct.pack('<H' if length_bytes == 2 else '<B', len(text))
    return head + b'\x01' + raw


# Cell values beyond texts, logical values and numbers: a formula with its cached result (a
# number, or None for a text result), a text in its own LABEL record, a run of RK values in
# one MULRK record (from the cell's column on), any record as it stands.
class Formula:
    def __init__(self, result):
        self.result = result


class Label:
    def __init__(self, text):
        self.text = text


class MulRk:
    def __init__(self, values):
        self.values = values  # (number, style) pairs


class Raw:
    def __init__(self, record):
        self.record = record


def rk(number):
    """The RK value of a number that has one: a 30-bit whole number, perhaps in hundredths."""
    for scaled, flag in ((number, 2), (number * 100, 3)):
        if float(scaled).is_integer() and abs(scaled) < (1 << 29):
            return (int(scaled) << 2 | flag) & 0xFFFFFFFF
    raise ValueError(number)


# The default format records and cell styles (after the fifteen style records): general, date,
# date and time.
FORMATS = [(164, 'yyyy-mm-dd hh:mm')]
STYLES = [0, 14, 164]


def biff8(sheets, date1904=False, formats=FORMATS, styles=STYLES, sst=None, filepass=False):
    """A workbook stream. A sheet is (name, cells) or (name, cells, options): 'dimensions' (how
    many DIMENSION records, default 1), 'eof' (False: the substream stays open), 'nested' (an
    embedded chart substream inside), 'offset' (added to the sheet's offset in its BOUNDSHEET).
    `sst` replaces the shared-string table's records."""
    def globals_(offsets):
        g = rec(0x0809, struct.pack('<HHHHII', 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6))
        if filepass:
            g += rec(0x002F, struct.pack('<HHH', 0, 1, 1) + b'\0' * 48)
        g += rec(0x0042, struct.pack('<H', 1200))  # CODEPAGE
        g += rec(0x0022, struct.pack('<H', 1 if date1904 else 0))  # DATEMODE
        g += rec(0x0031, struct.pack('<HHHHHHBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0, 0) + xl_string('Arial', 1))
        for i in range(4):  # FONT 4 is skipped by the format; four fonts make the table whole
            g += rec(0x0031, struct.pack('<HHHHHHBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0, 0) + xl_string('Arial', 1))
        for number, code in formats:
            g += rec(0x041E, struct.pack('<H', number) + xl_string(code))  # FORMAT
        xf = lambda fmt, style: rec(0x00E0, struct.pack('<HHHBBBBIIH', 0, fmt, 0xFFF5 if style else 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))
        for i in range(15):
            g += xf(0, True)
        for fmt in styles:  # 15, 16, ...
            g += xf(fmt, False)
        for i, (name, *_) in enumerate(sheets):
            g += rec(0x0085, struct.pack('<IBB', offsets[i], 0, 0) + xl_string(name, 1)[0:1] + xl_string(name, 1)[1:])
        strings = []
        for _, cells, *_ in sheets:
            for c in cells:
                if isinstance(c[2], str):
                    strings.append(c[2])
        if sst is None:
            g += rec(0x00FC, struct.pack('<II', len(strings), len(strings)) + b''.join(xl_string(s) for s in strings))
        else:
            g += sst
        g += rec(0x000A)
        return g, strings

    g, strings = globals_([0] * len(sheets))
    offsets = []
    pos = len(g)
    bodies = []
    index = 0
    for name, cells, *rest in sheets:
        options = rest[0] if rest else {}
        s = rec(0x0809, struct.pack('<HHHHII', 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6))
        rows = max(c[0] for c in cells) + 1
        cols = max(c[1] + (len(c[2].values) if isinstance(c[2], MulRk) else 1) for c in cells)
        for _ in range(options.get('dimensions', 1)):
            s += rec(0x0200, struct.pack('<IIHHH', 0, rows, 0, cols, 0))
        for r, c, v, *fmt in cells:
            xf = fmt[0] if fmt else 15
            if isinstance(v, str):
                s += rec(0x00FD, struct.pack('<HHHI', r, c, xf, index))
                index += 1
            elif isinstance(v, bool):
                s += rec(0x0205, struct.pack('<HHHBB', r, c, xf, int(v), 0))
            elif isinstance(v, int) and abs(v) < (1 << 29):
                s += rec(0x027E, struct.pack('<HHHI', r, c, xf, (v << 2) | 2))
            elif isinstance(v, Formula):
                if v.result is None:
                    s += rec(0x0006, struct.pack('<HHH', r, c, xf) + b'\0' * 6 + b'\xFF\xFF' + struct.pack('<HIH', 0, 0, 3) + b'\x17\x00\x00')
                    s += rec(0x0207, xl_string(''))
                else:
                    s += rec(0x0006, struct.pack('<HHHdHIH', r, c, xf, v.result, 0, 0, 9) + b'\x1F' + struct.pack('<d', v.result))
            elif isinstance(v, Label):
                s += rec(0x0204, struct.pack('<HHH', r, c, xf) + xl_string(v.text))
            elif isinstance(v, MulRk):
                s += rec(0x00BD, struct.pack('<HH', r, c) + b''.join(struct.pack('<HI', style, rk(n)) for n, style in v.values) + struct.pack('<H', c + len(v.values) - 1))
            elif isinstance(v, Raw):
                s += v.record
            else:
                s += rec(0x0203, struct.pack('<HHHd', r, c, xf, float(v)))
        if options.get('nested'):
            s += rec(0x0809, struct.pack('<HHHHII', 0x0600, 0x0020, 0x0DBB, 0x07CC, 0, 6)) + rec(0x000A)
        if options.get('eof', True):
            s += rec(0x000A)
        offsets.append(pos + options.get('offset', 0))
        pos += len(s)
        bodies.append(s)
    g, _ = globals_(offsets)
    return g + b''.join(bodies)


def compound(stream, table=None, size=None, name_bytes=None, name='Workbook'):
    """Big-sector storage only: the stream is padded to 4096 bytes, as spreadsheet programs
    do. `table` changes entries of the allocation table, `size` the workbook's stated size,
    `name_bytes` the stated length of the workbook entry's name."""
    stream = stream + b'\0' * ((4096 - len(stream)) if len(stream) < 4096 else (-len(stream) % 512))
    stated = len(stream) if size is None else size
    n = len(stream) // 512
    fat_sector = n          # sectors 0..n-1 stream, n FAT, n+1 directory
    dir_sector = n + 1
    fat = [i + 1 for i in range(n - 1)] + [0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFE]
    fat += [0xFFFFFFFF] * (128 - len(fat))
    for i, value in (table or {}).items():
        fat[i] = value

    def entry(name, kind, start, size, child=0xFFFFFFFF, name_bytes=None):
        raw = (name + '\0').encode('utf-16-le')
        return (raw.ljust(64, b'\0') + struct.pack('<HBB', len(raw) if name_bytes is None else name_bytes, kind, 1) +
                struct.pack('<III', 0xFFFFFFFF, 0xFFFFFFFF, child) + b'\0' * 16 + b'\0' * 4 +
                b'\0' * 16 + struct.pack('<IIi', start, size, 0))
    directory = entry('Root Entry', 5, 0xFFFFFFFE, 0, child=1) + entry(name, 2, 0, stated, name_bytes=name_bytes)
    directory = directory.ljust(512, b'\0')
    header = (b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1' + b'\0' * 16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) +
              b'\0' * 6 + struct.pack('<IIIIIIIII', 0, 1, dir_sector, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0))
    header += struct.pack('<I', fat_sector) + struct.pack('<I', 0xFFFFFFFF) * 108
    return header + stream + b''.join(struct.pack('<I', x) for x in fat) + directory


def compound_mini(stream, first_mini_sector=0):
    """A workbook stream below 4096 bytes, kept in the mini stream as the format asks: the mini
    stream (sectors 0..m-1), the mini allocation table (m), the allocation table (m+1), the
    directory (m+2)."""
    mini = stream + b'\0' * (-len(stream) % 64)
    k = len(mini) // 64
    mini = b'\0' * 64 * first_mini_sector + mini
    container = mini + b'\0' * (-len(mini) % 512)
    m = len(container) // 512
    minifat = [0xFFFFFFFF] * first_mini_sector + [first_mini_sector + i + 1 for i in range(k - 1)] + [0xFFFFFFFE]
    minifat += [0xFFFFFFFF] * (128 - len(minifat))
    fat = [i + 1 for i in range(m - 1)] + [0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFE]
    fat += [0xFFFFFFFF] * (128 - len(fat))

    def entry(name, kind, start, size, child=0xFFFFFFFF):
        raw = (name + '\0').encode('utf-16-le')
        return (raw.ljust(64, b'\0') + struct.pack('<HBB', len(raw), kind, 1) +
                struct.pack('<III', 0xFFFFFFFF, 0xFFFFFFFF, child) + b'\0' * 16 + b'\0' * 4 +
                b'\0' * 16 + struct.pack('<IIi', start, size, 0))
    directory = entry('Root Entry', 5, 0, len(mini), child=1) + entry('Workbook', 2, first_mini_sector, len(stream))
    directory = directory.ljust(512, b'\0')
    header = (b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1' + b'\0' * 16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) +
              b'\0' * 6 + struct.pack('<IIIIIIIII', 0, 1, m + 2, 0, 4096, m, 1, 0xFFFFFFFE, 0))
    header += struct.pack('<I', m + 1) + struct.pack('<I', 0xFFFFFFFF) * 108
    return (header + container + b''.join(struct.pack('<I', x) for x in minifat) +
            b''.join(struct.pack('<I', x) for x in fat) + directory)


KINDS = [
    ('档案', [(0, 0, '档号'), (0, 1, '题名'), (0, 2, '日期'), (1, 0, 'A-001'), (1, 1, '合同'),
              (1, 2, 43831, 16), (1, 3, 43831.75, 17), (2, 0, 7), (2, 1, True), (3, 4, -2.5)]),
    ('Two', [(0, 0, 'x'), (1, 0, 1)]),
]
out('xls', 'kinds.xls', compound(biff8(KINDS)))
out('xls', 'date1904.xls', compound(biff8([('S', [(0, 0, 'd'), (1, 0, 1000, 16)])], date1904=True)))
out('xls', 'ministream.xls', compound_mini(biff8(KINDS)))

def biff5(name, cells, formats):
    """A workbook of the older version (BIFF5, a stream named "Book"): texts in the workbook's
    code page (GBK here) in their own records, no shared strings. One sheet; styles 15 on take
    the formats in order."""
    gbk = lambda text: text.encode('gbk')
    def globals_(offset):
        g = rec(0x0809, struct.pack('<HHHH', 0x0500, 0x0005, 0x0DBB, 0x07CC))
        g += rec(0x0042, struct.pack('<H', 936))  # CODEPAGE
        g += rec(0x0022, struct.pack('<H', 0))
        for number, code in formats:
            g += rec(0x041E, struct.pack('<HB', number, len(gbk(code))) + gbk(code))
        xf = lambda fmt, style: rec(0x00E0, struct.pack('<HHHBBII', 0, fmt, 0xFFF5 if style else 0x0001, 0x20, 0, 0, 0))
        g += b''.join(xf(0, True) for _ in range(15)) + b''.join(xf(number, False) for number, _ in formats)
        g += rec(0x0085, struct.pack('<IBBB', offset, 0, 0, len(gbk(name))) + gbk(name))
        return g + rec(0x000A)
    s = rec(0x0809, struct.pack('<HHHH', 0x0500, 0x0010, 0x0DBB, 0x07CC))
    s += rec(0x0200, struct.pack('<HHHHH', 0, max(c[0] for c in cells) + 1, 0, max(c[1] for c in cells) + 1, 0))
    for r, c, v, *style in cells:
        if isinstance(v, str):
            s += rec(0x0204, struct.pack('<HHHH', r, c, 15, len(gbk(v))) + gbk(v))
        else:
            s += rec(0x0203, struct.pack('<HHHd', r, c, style[0] if style else 15, float(v)))
    s += rec(0x000A)
    g = globals_(0)
    return globals_(len(g)) + s


# Numbers under the number formats the workbook names, in every record a number comes in:
# NUMBER, RK (whole and in hundredths), MULRK and formula results. Styles 15 on: general,
# 0.00E+00, 00000, 0.00, yyyy-mm-dd, hh:mm, a Chinese date, a literal text, and the fixed
# formats 2 (0.00), 11 (0.00E+00), 14 (a date), 20 (h:mm) and 22 (date and time).
FORMAT_CODES = [(164, '0.00E+00'), (165, '00000'), (166, '0.00'), (167, 'yyyy-mm-dd'), (168, 'hh:mm'),
                (169, 'yyyy"年"m"月"d"日"'), (170, '0"份"')]
out('xls', 'formats.xls', compound(biff8([('格式', [
    (0, 0, '格式'), (0, 1, '值'),
    (1, 0, 'General'), (1, 1, 12345.5, 15),
    (2, 0, '0.00E+00'), (2, 1, 12345.5, 16),
    (3, 0, '00000'), (3, 1, 123, 17),
    (4, 0, '0.00'), (4, 1, 3.14159, 18),
    (5, 0, 'yyyy-mm-dd'), (5, 1, 41467, 19),
    (6, 0, 'hh:mm'), (6, 1, 0.3541666666666667, 20),
    (7, 0, 'Chinese date'), (7, 1, 41467.0, 21),
    (8, 0, 'literal'), (8, 1, 7, 22),
    (9, 0, 'fixed 0.00'), (9, 1, 2.675, 23),
    (10, 0, 'fixed 0.00E+00'), (10, 1, 0.000123, 24),
    (11, 0, 'fixed date'), (11, 1, 41467, 25),
    (12, 0, 'fixed h:mm'), (12, 1, 0.75, 26),
    (13, 0, 'fixed date and time'), (13, 1, 41467.5, 27),
    (14, 0, 'RK hundredths'), (14, 1, Raw(rec(0x027E, struct.pack('<HHHI', 14, 1, 18, rk(12.34))))),
    (15, 0, 'MULRK'), (15, 1, MulRk([(5, 17), (41467, 19), (1.5, 18)])),
    (16, 0, 'formula'), (16, 1, Formula(42.0), 17),
    (17, 0, 'formula date'), (17, 1, Formula(41467.25), 27),
    (18, 0, 'formula text'), (18, 1, Formula(None), 17),
    (19, 0, Label('LABEL')), (19, 1, -0.5, 18),
])], formats=FORMAT_CODES, styles=[0, 164, 165, 166, 167, 168, 169, 170, 2, 11, 14, 20, 22])))

def patched(stream, kind, at, data):
    """The stream with bytes of the first record of a kind overwritten, `at` bytes into its body."""
    pos = 0
    while True:
        t, n = struct.unpack_from('<HH', stream, pos)
        if t == kind:
            start = pos + 4 + at
            return stream[:start] + data + stream[start + len(data):]
        pos += 4 + n


out('xls', 'biff5.xls', compound(biff5('档案', [
    (0, 0, '档号'), (0, 1, '份数'), (0, 2, '日期'),
    (1, 0, '甲-001'), (1, 1, 7, 15), (1, 2, 41467, 16),
], [(164, '0"份"'), (165, 'yyyy"年"m"月"d"日"')]), name='Book'))

# Workbooks whose structure FreeXL would misread, each sound but for that one thing; the
# reader refuses them before FreeXL reads them.
TWO = [('S', [(0, 0, 'a'), (1, 0, 1)]), ('T', [(0, 0, 'b'), (1, 0, 2)])]
sst_header = struct.pack('<II', 2, 2)
refused = {
    # The allocation table sends the workbook stream back to its second sector.
    'chain-loop': compound(biff8(TWO), table={5: 1}),
    # The directory states a size the stream's chain does not have.
    'stream-size': compound(biff8(TWO), size=4096 + 512),
    # A record claims more bytes than the format allows in one.
    'record-length': compound(biff8(TWO)[:-4] + rec(0x0293, b'\0' * 8300) + rec(0x000A)),
    # The last sheet's substream is never closed.
    'substream-open': compound(biff8([TWO[0], ('T', TWO[1][1], {'eof': False})])),
    # An embedded chart's substream inside a sheet's.
    'substream-nested': compound(biff8([('S', TWO[0][1], {'nested': True}), TWO[1]])),
    # A sheet's offset points into the middle of a record.
    'sheet-offset': compound(biff8([TWO[0], ('T', TWO[1][1], {'offset': 4})])),
    # The first sheet has no dimension record (only the last may lack one).
    'dimension-missing': compound(biff8([('S', TWO[0][1], {'dimensions': 0}), TWO[1]])),
    # A string says it has more characters than its record and the next one hold.
    'shared-string-length': compound(biff8(TWO, sst=rec(0x00FC, sst_header + struct.pack('<HB', 300, 0) + b'a' * 10) + rec(0x003C, b'\0' + b'b' * 10))),
    # The table declares three strings and holds two.
    'shared-string-count': compound(biff8(TWO, sst=rec(0x00FC, struct.pack('<II', 3, 3) + xl_string('a') + xl_string('b')))),
    # A text record's text runs past the record.
    'label-length': compound(biff8([('S', [(0, 0, 'a'), (1, 0, Raw(rec(0x0204, struct.pack('<HHHHB', 1, 0, 15, 2000, 1) + 'xy'.encode('utf-16-le'))))]), TWO[1]])),
    # A format code runs past its record.
    'format-length': compound(patched(biff8(TWO), 0x041E, 2, struct.pack('<H', 2000))),
    # The workbook entry's name is stated longer than the name field.
    'directory-name': compound(biff8(TWO), name_bytes=200),
    # A sheet with two dimension records.
    'dimension-twice': compound(biff8([('S', TWO[0][1], {'dimensions': 2}), TWO[1]])),
    # A small workbook stream that does not start the mini stream.
    'mini-stream-place': compound_mini(biff8(KINDS), first_mini_sector=1),
    # A date-formatted number three million days on.
    'day-beyond-calendar': compound(biff8([('S', [(0, 0, 'a'), (1, 0, 3000000, 16)]), TWO[1]])),
}
for name, data in refused.items():
    out('xls', 'refused-%s.xls' % name, data)
# A workbook encrypted with a password (its records would be unreadable).
out('xls', 'password.xls', compound(biff8(TWO, filepass=True)))

# ---- .csv ----
out('csv', 'utf8-bom.csv', '\ufeff档号,题名,份数\r\nA-1,"合同, 第一册",3\r\nA-2,"说""明""",\r\n,,\r\n')
out('csv', 'gbk.csv', '档号,题名\n甲-1,借阅\n"多\n行",x'.encode('gb18030'))
out('csv', 'utf16.csv', '\ufeffa,b\r\n1,"2"\r'.encode('utf-16-le'))
out('csv', 'ragged.csv', 'h1,,h3\n1\n1,2,3,4,5\n"unterminated,\n')

# ---- report templates: the delivered ones ----
for name in sorted(os.listdir(os.path.join(ROOT, 'share', 'reports'))):
    if name.endswith('.pzr'):
        out('report', name, open(os.path.join(ROOT, 'share', 'reports', name), 'rb').read())

# ---- cfg.ini and the alias store, and connection strings ----
out('ini', 'delivered.ini', b'[db]\r\nmssqlServer=\r\nmssqlPort=1433\r\nproviderIdx=1\r\ndefaultCon=1\r\nConnStr=\r\n[Login]\r\nLastLoginId=\r\n')
out('ini', 'postgres.ini', b'; kept\r\n[DB]\r\npgServer=127.0.0.1\r\npgPort= 5432 \r\npgPw=\x01\xfe\x80\r\nConnStr=Provider=PostgreSQL;Data Source=127.0.0.1;Port=5432;Initial Catalog=pzarc;User ID=u;Password="p;w"""\r\n[Product]\r\nWebSite=http://example.com\r\n')
out('ini', 'mssql.ini', '[db]\nConnStr=Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=\'x\'\'y\';Initial Catalog=pzarc;Data Source=server\n[ConnectTo]\nserver=DBMSSOCN,server,1500\n服务器=DBMSSOCN,服务器\n'.encode('gb18030'))
out('ini', 'sqlite.ini', b'[db]\nConnStr=Provider=SQLite;Data Source="/tmp/a b;c.db";Jet OLEDB:Database Password=k\nbroken line\n[unterminated\n=novalue\n')

# ---- sort line, then filter text ----
out('filter', 'plain.txt', 'Code, Name DESC\nCopys >= 1 and Name like \'%合同%\' or not (Done = true)')
out('filter', 'dates.txt', 'Made ASC,Price\nMade > #2020-01-01# and Made <= #2021-06-30 14:30:00# and Price <> 3')
out('filter', 'nulls.txt', '[Bytes] desc\nName is not null or [Note] is null and Copys != null and Data = null')
out('filter', 'like.txt', 'Any\nName not like \'O\'\'B*\' and Code like \'A_\' and Price < -1e3 or Copys = 3.5')
