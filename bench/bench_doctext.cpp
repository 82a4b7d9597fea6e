// The documents' text: N documents of mixed kinds made by the benchmark (PDFs with text of two
// pages, .docx packages, plain text) and a number of scanned pages (PNG pictures of rendered
// text), registered in a SQLite register and read by the document indexer. It prints:
// - text PDFs: pages read per second (goal >= 20);
// - scanned pages: the indexer's OCR time against the tesseract command over the same pages
//   (chi_sim+eng, one thread), and their ratio (goal <= 1.2);
// - a keyword of two Chinese characters searched in the archives and their documents' text
//   (the keyword box with 同时搜索文档内容), the slowest of five runs (goal <= 100 ms);
// - the size of the full-text index against the size of the extracted text (goal <= 1.5).
//
//   bench_doctext [--docs N] [--scans M] [--dir DIR]
//
// The documents stay in DIR/pzarc-doctext-bench/ for the next run.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "DataSet.h"
#include "Database.h"
#include "DocText.h"
#include "QuerySets.h"
#include "Schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

const QStringList Words =
    QStringLiteral("档案 管理 移交 清单 会议 纪要 通知 报告 年度 工作 总结 计划 财务 预算 合同 协议 "
                   "人事 任免 文件 批复 请示 函件 审计 检查 整改 意见 项目 申报 验收 资料 图纸 设备 "
                   "采购 招标 投标 公告 制度 规定 办法 细则 培训 考核 安全 生产 质量 标准 技术 方案 "
                   "论证 评审 专家 组织 领导 小组 成员 名单 部门 职责 分工 负责 落实 推进 完成 情况 "
                   "统计 数据 分析 结果 建议 措施 要求 时间 地点 参加 人员 主持 记录 签字 盖章 归档 "
                   "保管 期限 永久 长期 短期 密级 秘密 机密 公开 内部 借阅 查阅 复制 销毁 鉴定 整理")
        .split(QLatin1Char(' '));
// The keyword searched: in about one document of twenty.
const QString Keyword = QStringLiteral("凭证");

// Draws `words` entries from Words uniformly and with replacement, and puts a comma after every
// twelfth one (i = 11, 23, ...). Each entry is two characters, so 150 words give 300 characters
// and 12 commas. The keyword is inserted at the middle character index, which can fall inside a
// word. Every call advances `random`, so what later calls draw depends on how many calls came
// before.
QString Paragraph(std::mt19937 &random, int words, bool withKeyword)
{
    QString text;
    // Both bounds are inclusive, so the top is size - 1.
    std::uniform_int_distribution<int> pick(0, int(Words.size()) - 1);
    for (int i = 0; i < words; ++i) {
        text += Words[pick(random)];
        if (i % 12 == 11)
            text += QStringLiteral(",");
    }
    if (withKeyword)
        text.insert(text.size() / 2, Keyword);
    return text + QStringLiteral("。");
}

// The size is set in pixels rather than points, so it is taken in the paint device's own units
// (150 per inch in the PDFs, image pixels in the scans).
QFont PageFont(int pixels)
{
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(pixels);
    return font;
}

// Lines of about `columns` characters.
QStringList Lines(const QString &text, int columns)
{
    // Cuts the text into fixed runs of characters, not words, so the last line may be shorter.
    // Empty text gives no lines.
    QStringList lines;
    for (qsizetype at = 0; at < text.size(); at += columns)
        lines << text.mid(at, columns);
    return lines;
}

void WriteTextPdf(const QString &path, const QStringList &pages)
{
    QPdfWriter writer(path);
    writer.setResolution(150);
    QPainter painter(&writer);
    painter.setFont(PageFont(28));
    for (qsizetype page = 0; page < pages.size(); ++page) {
        // The painter opened the first page when it began, so a new page is needed only before the
        // second and later strings.
        if (page > 0)
            writer.newPage();
        int y = 80;
        for (const QString &line : Lines(pages[page], 36)) {
            painter.drawText(60, y, line);
            y += 40;
        }
    }
}

// Builds a package whose only entry is word/document.xml, holding one paragraph with one run. The
// XML goes to a python3 script on stdin, and the script deflates it into a zip at `path`. Returns
// false if python3 does not finish within 30 s or exits with a non-zero code, and the caller then
// stops the program.
bool WriteDocx(const QString &path, const QString &text)
{
    const QString document =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                       "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                       "main\"><w:body><w:p><w:r><w:t>%1</w:t></w:r></w:p></w:body></w:document>")
            .arg(text);
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                        "z.writestr('word/document.xml', sys.stdin.read())\nz.close()\n"),
         path});
    python.write(document.toUtf8());
    // Closing stdin lets sys.stdin.read() return. Without it the script would block until the 30 s
    // timeout ran out.
    python.closeWriteChannel();
    return python.waitForFinished(30000) && python.exitCode() == 0;
}

// Renders the text in black on white, 24 characters to a line at 80 px, 110 px apart. A 60-word
// paragraph has 120 + 5 commas + 1 full stop = 126 characters, which makes 6 lines and an image
// 160 + 6 * 110 = 820 px high.
void WriteScan(const QString &path, const QString &text)
{
    const QStringList lines = Lines(text, 24);
    QImage image(2480, 160 + 110 * int(lines.size()), QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(PageFont(80));
    int y = 140;
    for (const QString &line : lines) {
        painter.drawText(120, y, line);
        y += 110;
    }
    painter.end();
    // 11811 dots per metre times 0.0254 is about 300 dots per inch, and this resolution is stored
    // with the PNG.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
}

double Seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Reads the first column of the first row of the statement's result as a 64-bit integer.
qint64 Scalar(const QString &statement)
{
    TRecordSet rows;
    rows.Open(statement);
    return rows.DataSet()->ValueAt(0, 0).toLongLong();
}

// Adds every path as one archive inside a single transaction. Codes are numbered from
// `firstNumber` and zero-padded to six digits, so firstNumber 5001 with i = 0 gives DOC-005001.
// The braces end the batch after Finish and before the commit.
void Register(const QStringList &paths, int firstNumber)
{
    Database->BeginTrans();
    {
        ArchiveBatch batch(*Database);
        for (int i = 0; i < paths.size(); ++i) {
            RArchive archive;
            archive.Code = QStringLiteral("DOC-%1").arg(firstNumber + i, 6, 10, QLatin1Char('0'));
            archive.Name = QStringLiteral("文档 %1").arg(firstNumber + i);
            archive.Arcdate = QDateTime(QDate(2013, 1, 10), QTime());
            archive.Copys = 1;
            archive.Filepath = paths[i];
            batch.Add(archive, i);
        }
        batch.Finish(QDir::tempPath());
    }
    Database->CommitTrans();
}

// Times only the indexer's Run. The elapsed seconds are returned through `seconds`, and the
// summary is printed at once.
DocIndexSummary Index(const char *what, double &seconds)
{
    DocIndexer indexer(*Database);
    QElapsedTimer timer;
    timer.start();
    const DocIndexSummary summary = indexer.Run();
    seconds = Seconds(timer);
    std::printf("%s: %s, %.2f s\n", what, qPrintable(summary.Text()), seconds);
    // Flushing makes each line appear before the next long step, also when stdout is a pipe.
    std::fflush(stdout);
    return summary;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int docs = 10000;
    int scans = 20;
    QString dir = QDir::tempPath();
    const QStringList args = app.arguments();
    // Reads the arguments in flag-and-value pairs. A trailing flag without a value is ignored, an
    // unknown flag is skipped together with its value, and a value that is not a number gives 0.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--docs"))
            docs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--scans"))
            scans = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    const QString base = dir + QStringLiteral("/pzarc-doctext-bench");
    const QString folder = base + QStringLiteral("/docs");
    QDir().mkpath(folder);

    // Half the documents are PDFs of two pages, a quarter .docx, a quarter plain text.
    QStringList pdfs;
    QStringList others;
    QStringList pngs;
    std::mt19937 random(2013);
    std::bernoulli_distribution withKeyword(0.05);
    QElapsedTimer making;
    making.start();
    for (int i = 0; i < docs; ++i) {
        const QString stem = QStringLiteral("%1/%2").arg(folder).arg(i, 6, 10, QLatin1Char('0'));
        // With 10,000 documents this makes 5,000 PDFs (kinds 0 and 1), 2,500 .docx files (kind 2)
        // and 2,500 text files (kind 3).
        const int kind = i % 4;
        const QString text = Paragraph(random, 150, withKeyword(random));
        if (kind < 2) {
            const QString path = stem + QStringLiteral(".pdf");
            // An existing file is kept as it is; only its existence is checked. The second page's
            // Paragraph is drawn only when the file is made, so the random stream on a rerun
            // differs from the first run's.
            if (!QFileInfo::exists(path))
                WriteTextPdf(path, {text, Paragraph(random, 150, false)});
            pdfs << path;
        } else if (kind == 2) {
            const QString path = stem + QStringLiteral(".docx");
            if (!QFileInfo::exists(path) && !WriteDocx(path, text))
                qFatal("cannot write %s", qPrintable(path));
            others << path;
        } else {
            const QString path = stem + QStringLiteral(".txt");
            if (!QFileInfo::exists(path)) {
                QFile file(path);
                // A write error gives -1, and an open failure is caught before any write.
                if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
                    qFatal("cannot write %s", qPrintable(path));
            }
            others << path;
        }
    }
    for (int i = 0; i < scans; ++i) {
        const QString path = QStringLiteral("%1/scan-%2.png").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(path))
            WriteScan(path, Paragraph(random, 60, i % 2 == 0));
        pngs << path;
    }
    std::printf(
        "documents: %lld PDFs of 2 pages, %lld office and text files, %lld scanned pages (made in %.1f "
        "s)\n",
        qlonglong(pdfs.size()), qlonglong(others.size()), qlonglong(pngs.size()), Seconds(making));
    std::fflush(stdout);

    InitDataModule();
    const QString registerFile = base + QStringLiteral("/register.db");
    // The register is rebuilt on every run from a fresh schema, even though the documents are
    // reused.
    QFile::remove(registerFile);
    Schema::CreateDeliveredDatabase(registerFile);
    if (!Database->Open(QStringLiteral("Provider=SQLite;Data Source=%1").arg(registerFile)))
        qFatal("cannot open the register");

    double seconds = 0;
    Register(pdfs, 1);
    Index("text PDFs", seconds);
    // Each PDF has two pages. For example, 5,000 PDFs indexed in 250 s give 10,000 / 250 = 40
    // pages per second.
    const double pagesPerSecond = 2.0 * double(pdfs.size()) / seconds;
    std::printf("text PDFs: %.1f pages/s (goal >= 20)\n", pagesPerSecond);

    // Numbering continues after the PDFs so that the codes do not repeat. With 5,000 PDFs, the
    // first office or text file is DOC-005001.
    Register(others, int(pdfs.size()) + 1);
    Index("office and text files", seconds);

    Register(pngs, int(pdfs.size() + others.size()) + 1);
    double ocr = 0;
    Index("scanned pages", ocr);
    QElapsedTimer timer;
    timer.start();
    // Runs one tesseract process per page, one after another, with OpenMP limited to one thread
    // and the recognised text sent to the null device. Process start-up is included in the total.
    // Any failure stops the program.
    for (const QString &png : pngs) {
        QProcess tesseract;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        tesseract.setProcessEnvironment(environment);
        tesseract.setStandardOutputFile(QProcess::nullDevice());
        tesseract.start(QStringLiteral("tesseract"),
                        {png, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("chi_sim+eng")});
        if (!tesseract.waitForFinished(-1) || tesseract.exitCode() != 0)
            qFatal("tesseract failed on %s", qPrintable(png));
    }
    const double command = Seconds(timer);
    // With no scans, both times are about zero, so the ratio is not printed.
    if (!pngs.isEmpty())
        std::printf("OCR of %lld pages: indexer %.2f s, tesseract command %.2f s, ratio %.2f (goal <= 1.2)\n",
                    qlonglong(pngs.size()), ocr, command, ocr / command);

    // The keyword box with 同时搜索文档内容: the statement, the passages and the rows read.
    double slowest = 0;
    qint64 found = 0;
    // Each run builds a fresh set and keeps the slowest query time. `found` holds the count from
    // the last run.
    for (int run = 0; run < 5; ++run) {
        TArchiveSet archives;
        archives.Where().Keyword = Keyword;
        archives.Where().WithDocuments = true;
        QElapsedTimer search;
        search.start();
        archives.Query();
        slowest = std::max(slowest, Seconds(search));
        found = archives.DataSet()->RecordCount();
    }
    std::printf(
        "keyword \"%s\" over %lld documents: %lld archives found, slowest of 5 runs %.1f ms (goal <= 100 "
        "ms)\n",
        qPrintable(Keyword), Scalar(QStringLiteral("select count(*) from doctext")), found, slowest * 1000);

    // Casting to blob makes SQLite's length() count bytes instead of characters, so the UTF-8 size
    // of the Chinese text is measured.
    const qint64 text = Scalar(QStringLiteral("select sum(length(cast(Body as blob))) from doctext"));
    // Sums the stored blocks of the full-text index's tables. The term and size tables get a fixed
    // 16 or 8 bytes per row added, and coalesce turns the sum of an empty table into 0.
    const qint64 index = Scalar(QStringLiteral("select sum(length(block)) from doctext_fts_data")) +
                         Scalar(QStringLiteral("select coalesce(sum(length(term)) + 16 * count(*), 0) from "
                                               "doctext_fts_idx")) +
                         Scalar(QStringLiteral("select coalesce(sum(length(sz)) + 8 * count(*), 0) from "
                                               "doctext_fts_docsize"));
    std::printf("extracted text %.1f MB, full-text index %.1f MB, ratio %.2f (goal <= 1.5)\n",
                double(text) / 1e6, double(index) / 1e6, double(index) / double(std::max<qint64>(text, 1)));
    Database->SetConnected(false);
    DoneDataModule();
    return 0;
}
