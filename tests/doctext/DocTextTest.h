#pragma once
// Shared by the document text tests: real documents made in the test, the way users bring
// them: a PDF written by Qt, a page of rendered Chinese text (an image, and the same inside a
// PDF without a text layer), office packages, plain text in several encodings.

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace DocTextTest {

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A PDF with the lines as text (one page).
inline void WriteTextPdf(const QString &path, const QStringList &lines)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPointSize(14);
    painter.setFont(font);
    int y = 200;
    for (const QString &line : lines) {
        painter.drawText(200, y, line);
        y += 120;
    }
}

// A scanned page: the lines drawn large, black on white, as a scanner at 300 dpi gives them.
inline QImage ScannedPage(const QStringList &lines)
{
    QImage image(1600, 300 + 180 * int(lines.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(64);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int y = 200;
    for (const QString &line : lines) {
        painter.drawText(150, y, line);
        y += 180;
    }
    return image;
}

// A PDF whose one page is only a picture (no text layer), as a scanner writes it.
inline void WriteScannedPdf(const QString &path, const QImage &page)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    QPainter painter(&writer);
    painter.drawImage(QRect(0, 0, page.width(), page.height()), page);
}

// An office package written with Python's zipfile module: each entry name and its XML.
inline bool WritePackage(const QString &path, const QList<std::pair<QString, QString>> &entries)
{
    QString script =
        QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n");
    for (const auto &[name, xml] : entries)
        script += QStringLiteral("z.writestr(%1, bytes.fromhex('%2').decode('utf-8'))\n")
                      .arg(QStringLiteral("'") + name + QStringLiteral("'"),
                           QString::fromLatin1(xml.toUtf8().toHex()));
    script += QStringLiteral("z.close()\n");
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
    return python.waitForFinished(30000) && python.exitCode() == 0;
}

// A .docx whose body has the paragraphs.
inline bool WriteDocx(const QString &path, const QStringList &paragraphs)
{
    QString body;
    for (const QString &paragraph : paragraphs)
        body += QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(paragraph.toHtmlEscaped());
    const QString document =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                       "<w:body>%1</w:body></w:document>")
            .arg(body);
    return WritePackage(
        path, {{QStringLiteral("[Content_Types].xml"),
                QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                               "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")},
               {QStringLiteral("word/document.xml"), document}});
}

} // namespace DocTextTest
