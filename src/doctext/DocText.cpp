/*
 * Keeps the doctext table of extracted text, drives the document reader program through a line
 * protocol, and runs the indexing pass that joins them. DocIndexer::Run lists the archives that
 * have a file path and loads every stored row. It deletes the rows of archives no longer listed.
 * For each document it then compares the path, the size and the whole-second time, then the
 * SHA-256 hash, and sends only changed documents to DocReaderProcess::Read. Each outcome, text or
 * problem, is written by DocTextStore::Store. The reader process is kept between documents and
 * started again after a failure.
 */
#include "DocText.h"

#include "DataSet.h"
#include "Database.h"
#include "DocDigest.h"
#include "Exceptions.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTime>

#include <atomic>

namespace {

// Shared by every reader; the default is 600000 ms. It is atomic, so SetTimeLimitMs and Read need
// no lock between them.
std::atomic<int> g_timeLimitMs{600000};

const QString TextSelect =
    QStringLiteral("select ArcId, Filepath, Filebyte, Modified, Sha256, Problem, Indexed from doctext");

RDocText RowOf(const TDataSet &rows, int row)
{
    RDocText text;
    const auto value = [&](const char *name) {
        return rows.ValueAt(row, rows.FieldByName(QLatin1String(name))->Index());
    };
    text.ArcId = value("ArcId").toInt();
    text.Filepath = value("Filepath").toString();
    const QVariant size = value("Filebyte");
    // A null size becomes -1, the mark RDocText uses for an unknown size; Store turns -1 back into
    // null.
    text.Filebyte = size.isNull() ? -1 : size.toLongLong();
    text.Modified = value("Modified").toDateTime();
    // Normalized so that the stored hash compares equal to a fresh one whatever case or padding
    // the column gives back.
    text.Sha256 = value("Sha256").toString().trimmed().toLower();
    text.Problem = value("Problem").toString();
    text.Indexed = value("Indexed").toDateTime();
    return text;
}

// Drops the milliseconds, so a file time of 10:00:05.400 and a stored 10:00:05 compare equal. An
// invalid time stays invalid and is stored as null.
QDateTime WholeSeconds(const QDateTime &time)
{
    return time.isValid() ? QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch()) : QDateTime();
}

QString Limited(const QString &text, int size)
{
    // Keeps at most `size` characters; Store uses it to hold Problem to 255.
    return text.size() > size ? text.left(size) : text;
}

} // namespace

// ---- DocTextStore ----

QHash<int, RDocText> DocTextStore::LoadAll() const
{
    m_db.EnsureOpen();
    TDataSet rows;
    m_db.OpenQuery(TextSelect, {}, rows, true);
    QHash<int, RDocText> all;
    all.reserve(rows.RecordCount());
    for (int row = 0; row < rows.RecordCount(); ++row) {
        RDocText text = RowOf(rows, row);
        // QHash::insert replaces, so if ArcId were duplicated, the later row would win.
        all.insert(text.ArcId, text);
    }
    return all;
}

RDocText DocTextStore::Load(int arcId, QString *body) const
{
    m_db.EnsureOpen();
    TDataSet rows;
    m_db.OpenQuery(
        QStringLiteral("select ArcId, Filepath, Filebyte, Modified, Sha256, Problem, Indexed, Body "
                       "from doctext where ArcId=:ArcId"),
        {DBParam(QStringLiteral("ArcId"), arcId)}, rows, true);
    // No row, or more than one, gives a default record whose ArcId 0 means none; `body` is then
    // left as it was.
    if (rows.RecordCount() != 1)
        return {};
    if (body)
        *body = rows.ValueAt(0, rows.FieldByName(QStringLiteral("Body"))->Index()).toString();
    return RowOf(rows, 0);
}

void DocTextStore::Store(const RDocText &row, const QString &body)
{
    // Delete and insert run in one transaction, so the row is replaced whole, and a failure in
    // either step leaves the old row. Indexed is always set to the current time.
    m_db.BeginTrans();
    try {
        Remove(row.ArcId);
        m_db.ExecSql(
            QStringLiteral(
                "insert into doctext(ArcId, Filepath, Filebyte, Modified, Sha256, Problem, Body, "
                "Indexed)values(:ArcId,:Filepath,:Filebyte,:Modified,:Sha256,:Problem,:Body,:Indexed)"),
            {DBParam(QStringLiteral("ArcId"), row.ArcId), DBParam(QStringLiteral("Filepath"), row.Filepath),
             DBParam(QStringLiteral("Filebyte"), row.Filebyte < 0 ? QVariant() : QVariant(row.Filebyte)),
             DBParam(QStringLiteral("Modified"), WholeSeconds(row.Modified)),
             DBParam(QStringLiteral("Sha256"), row.Sha256),
             DBParam(QStringLiteral("Problem"), Limited(row.Problem, 255)),
             DBParam(QStringLiteral("Body"), body),
             DBParam(QStringLiteral("Indexed"), WholeSeconds(QDateTime::currentDateTime()))});
        m_db.CommitTrans();
    } catch (...) {
        m_db.RollbackTrans();
        throw;
    }
}

void DocTextStore::Touch(int arcId, qint64 filebyte, const QDateTime &modified)
{
    // Only size and time change; Sha256, Problem, Body and Indexed stay. Run calls this only when
    // the content hash matched.
    m_db.ExecSql(
        QStringLiteral("update doctext set Filebyte=:Filebyte, Modified=:Modified where ArcId=:ArcId"),
        {DBParam(QStringLiteral("Filebyte"), filebyte),
         DBParam(QStringLiteral("Modified"), WholeSeconds(modified)),
         DBParam(QStringLiteral("ArcId"), arcId)});
}

void DocTextStore::Remove(int arcId)
{
    m_db.ExecSql(QStringLiteral("delete from doctext where ArcId=:ArcId"),
                 {DBParam(QStringLiteral("ArcId"), arcId)});
}

// ---- DocReaderProcess ----

DocReaderProcess::DocReaderProcess() = default;

DocReaderProcess::~DocReaderProcess()
{
    // Closing the write channel ends the reader's input. The reader then gets two seconds to exit
    // before it is killed, and the kill is waited for.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(2000)) {
            m_process->kill();
            m_process->waitForFinished(-1);
        }
    }
}

void DocReaderProcess::SetTimeLimitMs(int ms)
{
    g_timeLimitMs = ms;
}

QString DocReaderProcess::Program()
{
#ifdef PZARC_DOC_READER_BUILD_DIR
    return Paths::HelperProgram(QStringLiteral("pzarc-doc-reader"),
                                QStringLiteral(PZARC_DOC_READER_BUILD_DIR));
#else
    return Paths::HelperProgram(QStringLiteral("pzarc-doc-reader"));
#endif
}

bool DocReaderProcess::Start()
{
    const QString program = Program();
    // A missing program raises an error; a program found but not started gives false.
    if (program.isEmpty())
        throw EFileError(QStringLiteral("找不到读取文档内容的程序 pzarc-doc-reader,请重新安装本系统."));
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // One processor thread for OCR, so that the clerk's program stays responsive.
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // In --batch mode one path goes per line on standard input and the answers come on standard
    // output. The reader's error output goes straight to this program's.
    m_process->start(program, {QStringLiteral("--batch")});
    // Bytes left over from an earlier process belong to no request of this one.
    m_pending.clear();
    return m_process->waitForStarted();
}

void DocReaderProcess::Stop()
{
    m_stop = true;
}

DocReaderProcess::Answer DocReaderProcess::Read(const QString &path)
{
    Answer failed;
    failed.status = Answer::Damaged;
    failed.Text = QStringLiteral("读取文档内容时出错,文件可能已损坏");
    // A path travels as one line, so a line break would split it into two requests.
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
        failed.Text = QStringLiteral("文件名中有换行符,无法读取");
        return failed;
    }
    if (!m_process || m_process->state() == QProcess::NotRunning)
        if (!Start())
            return failed;
    m_process->write(path.toUtf8() + '\n');

    QElapsedTimer clock;
    clock.start();
    // Only the generic failure drops the process. A Damaged answer from the reader carries the
    // reader's own text, so the reader is kept. After the reset, the next Read starts a fresh
    // process.
    const auto finished = [&](const Answer &answer) {
        // A reader that failed is started again for the next document.
        if (answer.status == Answer::Damaged && answer.Text == failed.Text) {
            m_process->kill();
            m_process->waitForFinished(-1);
            m_process.reset();
        }
        return answer;
    };
    for (;;) {
        const qsizetype lineEnd = m_pending.indexOf('\n');
        // An answer is a header line (a status letter at byte 0, the byte count from byte 2)
        // followed by that many UTF-8 bytes. For "T 5\nhello", lineEnd is 3 and size is 5, so 9
        // bytes are needed. Those 9 bytes are removed, and any bytes of a later answer stay in
        // m_pending.
        if (lineEnd > 2) {
            bool ok = false;
            const qsizetype size = m_pending.mid(2, lineEnd - 2).toLongLong(&ok);
            // A header that does not parse means the stream is out of step, so the reader is
            // dropped.
            if (!ok || size < 0)
                return finished(failed);
            if (m_pending.size() >= lineEnd + 1 + size) {
                Answer answer;
                switch (m_pending.at(0)) {
                case 'T':
                    answer.status = Answer::Extracted;
                    break;
                case 'U':
                    answer.status = Answer::Unsupported;
                    break;
                default:
                    answer.status = Answer::Damaged;
                    break;
                }
                answer.Text = QString::fromUtf8(m_pending.mid(lineEnd + 1, size));
                m_pending.remove(0, lineEnd + 1 + size);
                return answer;
            }
        }
        // Checked at least every 200 ms or so. Stop from another thread, or the time limit, ends
        // the wait with the generic failure, which also kills the reader.
        if (m_stop || clock.elapsed() > g_timeLimitMs)
            return finished(failed);
        // A reader that has exited may still have written a whole answer, so its last output is
        // read before giving up.
        if (m_process->state() == QProcess::NotRunning) {
            m_pending += m_process->readAllStandardOutput();
            if (m_pending.indexOf('\n') > 2)
                continue;
            return finished(failed);
        }
        m_process->waitForReadyRead(200);
        m_pending += m_process->readAllStandardOutput();
    }
}

// ---- DocIndexer ----

QString DocIndexSummary::Text() const
{
    QString text =
        QStringLiteral("有电子文档的档案 %1 份: 读取 %2 份, 未改变 %3 份, 无法读取 %4 份, 删除 %5 份的内容")
            .arg(Documents)
            .arg(Read)
            .arg(Unchanged)
            .arg(Failed)
            .arg(Removed);
    if (Stopped)
        text += QStringLiteral(" (已停止)");
    return text;
}

void DocIndexer::Stop()
{
    // The flag is read between documents. The reader's Stop cuts short a reading under way.
    m_stopped = true;
    m_reader.Stop();
}

DocIndexSummary DocIndexer::Run()
{
    m_db.EnsureOpen();
    struct Document
    {
        int Id;
        QString Code;
        QString Path;
    };
    QList<Document> documents;
    {
        TDataSet rows;
        // Ordered by Id, so documents are read and reported in a fixed order.
        m_db.OpenQuery(
            QStringLiteral("select Id, Code, Filepath from archives where Filepath is not null and "
                           "Filepath <> '' order by Id"),
            {}, rows, true);
        for (int row = 0; row < rows.RecordCount(); ++row)
            documents.append({rows.ValueAt(row, 0).toInt(), rows.ValueAt(row, 1).toString(),
                              rows.ValueAt(row, 2).toString()});
    }
    DocTextStore store(m_db);
    QHash<int, RDocText> stored = store.LoadAll();

    DocIndexSummary summary;
    summary.Documents = int(documents.size());
    // Texts of documents no archive names any more.
    QSet<int> named;
    for (const Document &document : documents)
        named.insert(document.Id);
    // Removes stored rows whose ArcId is not listed, which includes archives whose path became
    // empty.
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        if (!named.contains(it.key())) {
            store.Remove(it.key());
            ++summary.Removed;
        }

    const auto fail = [&](const Document &document, const QString &problem) {
        ++summary.Failed;
        summary.Problems << QStringLiteral("%1: %2: %3").arg(document.Code, document.Path, problem);
    };
    int done = 0;
    for (const Document &document : documents) {
        // A false return from the progress callback ends the run with Stopped set. The documents
        // stored so far stay.
        if (m_stopped || (m_progress && !m_progress(done, int(documents.size()), document.Path))) {
            summary.Stopped = true;
            break;
        }
        ++done;
        const RDocText old = stored.value(document.Id);
        const QFileInfo info(document.Path);
        RDocText row;
        row.ArcId = document.Id;
        row.Filepath = document.Path;
        if (!info.isFile()) {
            row.Problem = QStringLiteral("找不到文档");
            // A missing file is written only when its row is new or its problem or path differ, so
            // a file that stays missing is not rewritten on every run. It still counts as failed
            // each time.
            if (old.ArcId == 0 || old.Problem != row.Problem || old.Filepath != row.Filepath)
                store.Store(row, QString());
            fail(document, row.Problem);
            continue;
        }
        row.Filebyte = info.size();
        row.Modified = WholeSeconds(info.lastModified());
        const bool samePath = old.ArcId != 0 && old.Filepath == document.Path;
        // The cheap check comes first: the same path, size and whole-second time skip hashing. A
        // stored problem still counts as a failure, with its old reason.
        if (!m_rebuild && samePath && old.Filebyte == row.Filebyte &&
            WholeSeconds(old.Modified) == row.Modified) {
            ++summary.Unchanged;
            if (!old.Problem.isEmpty())
                fail(document, old.Problem);
            continue;
        }
        const DocReading reading = DigestFile(document.Path);
        if (reading.status != DocReading::Read) {
            // A digest failure is stored with a fallback reason when DigestFile gives none.
            row.Problem = reading.Error.isEmpty() ? QStringLiteral("无法读取文档") : reading.Error;
            store.Store(row, QString());
            fail(document, row.Problem);
            continue;
        }
        row.Sha256 = reading.Sha256;
        // The same content under a new size or time updates only those two columns. A row with a
        // stored problem is read again instead.
        if (!m_rebuild && samePath && old.Sha256 == row.Sha256 && old.Problem.isEmpty()) {
            store.Touch(document.Id, row.Filebyte, row.Modified);
            ++summary.Unchanged;
            continue;
        }
        const DocReaderProcess::Answer answer = m_reader.Read(document.Path);
        // After Stop the answer is the generic failure rather than the document's result, so it is
        // not stored, and the old row stays.
        if (m_stopped) {
            summary.Stopped = true;
            break;
        }
        QString body;
        // Unsupported and Damaged answers store their reason as Problem with an empty body.
        if (answer.status == DocReaderProcess::Answer::Extracted)
            body = answer.Text;
        else
            row.Problem = answer.Text;
        store.Store(row, body);
        if (row.Problem.isEmpty())
            ++summary.Read;
        else
            fail(document, row.Problem);
    }
    // The final call, with an empty path, marks the end; its return value is ignored.
    if (m_progress && !summary.Stopped)
        m_progress(done, int(documents.size()), QString());
    return summary;
}
