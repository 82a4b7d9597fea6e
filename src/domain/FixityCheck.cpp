// The fixity check: the register's description first, then every document read once.

#include "FixityCheck.h"

#include "ArchiveGateway.h"
#include "DataSet.h"
#include "Database.h"
#include "FixityStore.h"
#include "OperationLog.h"
#include "StatementText.h"

#include <QHash>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <optional>

using namespace StatementText;

namespace {

// What the check needs of an archive.
struct ArchiveRow
{
    // Archive keys as read from the register search. The QVariant members keep null apart from
    // zero or empty: a null CataId groups under an empty key, a null Arcdate counts as missing,
    // and a null Filebyte skips the size comparison.
    int Id = 0;
    QVariant CataId;
    QString CataName;
    QString Code;
    QString Name;
    QVariant Arcdate;
    QString Filepath;
    QVariant Filebyte;
};

FixityFault FaultOf(FixityFault::Kind kind, const ArchiveRow &archive, const QString &detail)
{
    // Copies the archive's identity into the fault. NumberGap faults are built without this and
    // keep an ArcId of 0.
    FixityFault fault;
    fault.kind = kind;
    fault.ArcId = archive.Id;
    fault.Code = archive.Code;
    fault.Name = archive.Name;
    fault.CataName = archive.CataName;
    fault.Filepath = archive.Filepath;
    fault.Detail = detail;
    return fault;
}

QString ByteText(qint64 bytes)
{
    // The C locale groups digits with commas, so 1234567 bytes prints as 1,234,567 before the unit
    // label.
    return QStringLiteral("%1 字节").arg(QLocale::c().toString(bytes));
}

QString Time(const QDateTime &time)
{
    // An invalid time prints a fixed placeholder instead of an empty string.
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("未知");
}

// Up to 18 digits: a running number, not a long digit string a counter never reaches.
const QRegularExpression &RunningNumber()
{
    // The lazy prefix leaves the digit group as many trailing digits as it can take, up to 18.
    // A0012 gives prefix A and digits 0012. With 20 trailing digits, the first two stay in the
    // prefix, so the number always fits a qint64.
    static const QRegularExpression pattern(QStringLiteral("^(.*?)(\\d{1,18})$"));
    return pattern;
}

} // namespace

QString FaultKindText(FixityFault::Kind kind)
{
    switch (kind) {
    case FixityFault::Missing:
        return QStringLiteral("文档缺失");
    case FixityFault::SizeChanged:
        return QStringLiteral("大小改变");
    case FixityFault::DigestChanged:
        return QStringLiteral("摘要改变");
    case FixityFault::Unreadable:
        return QStringLiteral("无法读取");
    case FixityFault::UnknownFormat:
        return QStringLiteral("格式无法识别");
    case FixityFault::NoDigest:
        return QStringLiteral("未记录摘要");
    case FixityFault::NoDescription:
        return QStringLiteral("著录不全");
    case FixityFault::DuplicateCode:
        return QStringLiteral("编号重复");
    case FixityFault::NumberGap:
        return QStringLiteral("编号缺号");
    }
    // Reached only for a value outside the listed kinds.
    return {};
}

int FixitySummary::Faults() const
{
    // The sum of every kind's count, used both for the total and for the no-problem case.
    int total = 0;
    for (const int count : Counts)
        total += count;
    return total;
}

QString FixitySummary::Text() const
{
    QStringList lines;
    // An empty Category means the check covered all archives.
    lines << QStringLiteral("检测范围: %1")
                 .arg(Category.isEmpty() ? QStringLiteral("全部档案")
                                         : QStringLiteral("分类 %1").arg(Category));
    lines << QStringLiteral("检测时间: %1 至 %2").arg(Time(Started), Time(Finished));
    lines << QStringLiteral("检测档案 %1 条, 其中有电子文档 %2 条, 读取 %3.")
                 .arg(Archives)
                 .arg(Documents)
                 .arg(ByteText(Bytes));
    if (Recorded > 0)
        lines << QStringLiteral("新记录摘要 %1 个.").arg(Recorded);
    if (Faults() == 0) {
        lines << QStringLiteral("未发现问题.");
    } else {
        QStringList counts;
        // Only kinds with a nonzero count are named, each with its count.
        for (auto it = Counts.cbegin(); it != Counts.cend(); ++it)
            if (it.value() > 0)
                counts << QStringLiteral("%1 %2").arg(FaultKindText(it.key())).arg(it.value());
        lines << QStringLiteral("发现问题 %1 个: %2.").arg(Faults()).arg(counts.join(QStringLiteral(", ")));
    }
    // The cancel note comes last, so it follows the partial counts.
    if (Cancelled)
        lines << QStringLiteral("检测被中止, 以上为中止前的结果.");
    return lines.join(QLatin1Char('\n'));
}

QList<FixityCheck::Gap> FixityCheck::NumberGaps(const QStringList &codes)
{
    // Per leading text: the numbers and, per number, the text of its digits.
    std::map<QString, std::map<qint64, QString>> runs;
    for (const QString &code : codes) {
        // Codes without trailing digits take no part in gap finding.
        const QRegularExpressionMatch match = RunningNumber().match(code.trimmed());
        if (!match.hasMatch())
            continue;
        // emplace keeps the first text seen for a number, so 007 and 7 count once as 7, written
        // the way it was first seen. A repeated number adds no gap.
        runs[match.captured(1)].emplace(match.captured(2).toLongLong(), match.captured(2));
    }
    QList<Gap> gaps;
    // std::map keeps prefixes and numbers sorted ascending, so each gap lies between neighbouring
    // numbers.
    for (const auto &[lead, numbers] : runs) {
        auto previous = numbers.cbegin();
        for (auto next = std::next(previous); next != numbers.cend(); previous = next++) {
            // For 0002 followed by 0005, two numbers are missing. Neighbours such as 4 and 5 give
            // zero and are skipped.
            const qint64 missing = next->first - previous->first - 1;
            if (missing <= 0)
                continue;
            // Missing numbers are written as wide as the number before them (0003 after 0002).
            const int width =
                previous->second.startsWith(QLatin1Char('0')) ? int(previous->second.size()) : 0;
            const auto code = [&, lead = lead](qint64 number) {
                return lead + QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
            };
            // For that example, the gap runs from 0003 to 0004 with a count of 2.
            gaps.append({code(previous->first + 1), code(next->first - 1), missing});
        }
    }
    return gaps;
}

namespace {

// What a check finds, counted by kind as it goes.
struct Findings
{
    FixitySummary &summary;
    QList<FixityFault> &faults;

    // Every fault increments its kind's count once, so the summary and the list always agree.
    void Add(FixityFault fault)
    {
        ++summary.Counts[fault.kind];
        faults.append(std::move(fault));
    }
};

// A document whose digests the check records, as it read it.
struct ToRecord
{
    int ArcId;
    QString Filepath;
    // The reading is kept whole so LogCheck can store its digests after the read loop ends.
    DocReading Reading;
};

// The archives of the categories (a category code as the archive search takes it).
std::vector<ArchiveRow> ReadArchives(TDatabase &db, const QString &category)
{
    RArchiveWhere where;
    where.CataCode = category;
    TDataSet rows;
    // The statement comes from ArchiveGateway's search, restricted to the check's category code.
    ReadRows(db, ArchiveGateway(db).SelectText(where), {}, rows);
    std::vector<ArchiveRow> archives;
    archives.reserve(size_t(rows.RecordCount()));
    // Column positions are looked up once by name; each row is then read by index.
    const auto column = [&rows](const char *name) { return rows.FieldByName(QLatin1String(name))->Index(); };
    const int id = column("Id"), cataId = column("CataId"), cataName = column("CataName"),
              code = column("Code"), name = column("Name"), arcdate = column("Arcdate"),
              filepath = column("Filepath"), filebyte = column("Filebyte");
    for (int row = 0; row < rows.RecordCount(); ++row) {
        ArchiveRow archive;
        archive.Id = rows.ValueAt(row, id).toInt();
        archive.CataId = rows.ValueAt(row, cataId);
        archive.CataName = rows.ValueAt(row, cataName).toString();
        archive.Code = rows.ValueAt(row, code).toString();
        archive.Name = rows.ValueAt(row, name).toString();
        archive.Arcdate = rows.ValueAt(row, arcdate);
        archive.Filepath = rows.ValueAt(row, filepath).toString();
        archive.Filebyte = rows.ValueAt(row, filebyte);
        archives.push_back(std::move(archive));
    }
    return archives;
}

// The description: what each archive lacks, codes given twice, numbers missing in a category.
void CheckDescriptions(const std::vector<ArchiveRow> &archives, Findings &found)
{
    QHash<QString, int> codeCount;
    std::map<QString, std::pair<QString, QStringList>> codesByCategory; // CataId: name, codes
    for (const ArchiveRow &archive : archives) {
        QStringList missing;
        // Whitespace-only values count as missing, the same as empty ones.
        if (archive.Code.trimmed().isEmpty())
            missing << QStringLiteral("档案编号");
        if (archive.Name.trimmed().isEmpty())
            missing << QStringLiteral("档案名称");
        if (archive.Arcdate.isNull() || !archive.Arcdate.isValid())
            missing << QStringLiteral("归档日期");
        if (!missing.isEmpty())
            found.Add(FaultOf(FixityFault::NoDescription, archive,
                              QStringLiteral("缺少%1").arg(missing.join(QStringLiteral("、")))));
        const QString code = archive.Code.trimmed();
        if (!code.isEmpty()) {
            // Codes are counted across all archives read, so a duplicate is found even between
            // categories. Gaps, by contrast, are looked for within one category.
            ++codeCount[code];
            auto &category = codesByCategory[archive.CataId.isNull() ? QString() : archive.CataId.toString()];
            // The name last seen for a category is the one its gap faults carry.
            category.first = archive.CataName;
            category.second << code;
        }
    }
    for (const ArchiveRow &archive : archives) {
        // Every archive that shares a code gets its own fault: three archives coded X give three
        // faults, each reporting 3.
        const int count = codeCount.value(archive.Code.trimmed());
        if (count > 1)
            found.Add(
                FaultOf(FixityFault::DuplicateCode, archive,
                        QStringLiteral("编号\"%1\"共有 %2 条档案").arg(archive.Code.trimmed()).arg(count)));
    }
    for (const auto &[cataId, category] : codesByCategory) {
        for (const FixityCheck::Gap &gap : FixityCheck::NumberGaps(category.second)) {
            FixityFault fault;
            // The gap fault has no archive, so its ArcId stays 0 and the sort in Run places it
            // after all archive faults.
            fault.kind = FixityFault::NumberGap;
            fault.Code = gap.First;
            fault.CataName = category.first;
            fault.Detail =
                gap.Count == 1
                    ? QStringLiteral("缺少编号 %1").arg(gap.First)
                    : QStringLiteral("缺少编号 %1 至 %2, 共 %3 个").arg(gap.First, gap.Last).arg(gap.Count);
            found.Add(std::move(fault));
        }
    }
}

// A document read, against the digests recorded for it (null without) and the register's size.
void JudgeReading(const ArchiveRow &archive, const DocReading &reading, const RDocFixity *digests,
                  bool recordMissing, Findings &found, std::vector<ToRecord> &toRecord)
{
    switch (reading.status) {
    // Missing and Unreadable return early, so no format fault is added for those documents.
    case DocReading::Missing:
        found.Add(FaultOf(FixityFault::Missing, archive, QStringLiteral("文件不存在")));
        return;
    case DocReading::Unreadable:
        found.Add(
            FaultOf(FixityFault::Unreadable, archive, QStringLiteral("无法读取: %1").arg(reading.Error)));
        return;
    case DocReading::SizeOnly:
        // The size comparison here is against the size recorded with the digests.
        found.Add(
            FaultOf(FixityFault::SizeChanged, archive,
                    QStringLiteral("记录时 %1, 现为 %2; 修改时间 %3")
                        .arg(ByteText(digests->Filebyte), ByteText(reading.Size), Time(reading.Modified))));
        break;
    case DocReading::Read:
        // With digests on file, both SHA-256 and SM3 are compared, and one fault names whichever
        // differ.
        if (digests) {
            QStringList changed;
            if (reading.Sha256 != digests->Sha256)
                changed << QStringLiteral("SHA-256");
            if (reading.Sm3 != digests->Sm3)
                changed << QStringLiteral("SM3");
            if (!changed.isEmpty())
                found.Add(FaultOf(FixityFault::DigestChanged, archive,
                                  QStringLiteral("%1 摘要与 %2 记录的不同; 修改时间 记录时 %3, 现为 %4")
                                      .arg(changed.join(QStringLiteral("、")), Time(digests->Recorded),
                                           Time(digests->Modified), Time(reading.Modified))));
        } else if (!archive.Filebyte.isNull() && archive.Filebyte.toLongLong() != reading.Size) {
            // Without digests, the size the register gives is all there is to compare.
            found.Add(FaultOf(FixityFault::SizeChanged, archive,
                              QStringLiteral("登记为 %1, 现为 %2")
                                  .arg(ByteText(archive.Filebyte.toLongLong()), ByteText(reading.Size))));
            found.Add(
                FaultOf(FixityFault::NoDigest, archive, QStringLiteral("大小与登记的不同, 未记录摘要")));
        } else if (recordMissing) {
            toRecord.push_back({archive.Id, archive.Filepath, reading});
        } else {
            found.Add(FaultOf(FixityFault::NoDigest, archive, QStringLiteral("尚未记录摘要")));
        }
        break;
    }
    // Reached only for SizeOnly and Read readings.
    if (!FormatNamer::IsKnown(reading.Format))
        found.Add(FaultOf(FixityFault::UnknownFormat, archive,
                          reading.Format.isEmpty()
                              ? QStringLiteral("无法识别文件格式")
                              : QStringLiteral("无法识别文件格式 (%1)").arg(reading.Format)));
}

// The check's entry in the operation log, written with the digests it recorded, if any.
void LogCheck(TDatabase &db, const FixitySummary &summary, const std::vector<ToRecord> &toRecord)
{
    // The digests and the check's log entry are written within the same OperationLog::Together
    // call.
    OperationLog::Together(db, [&] {
        FixityStore fixity(db);
        QJsonArray recorded;
        for (const ToRecord &record : toRecord) {
            // Digests are stored only here, after the read loop has finished.
            fixity.Record(record.ArcId, record.Filepath, record.Reading);
            recorded.append(record.ArcId);
        }
        QJsonObject counts;
        // Counts are logged under each kind's display text.
        for (auto it = summary.Counts.constBegin(); it != summary.Counts.constEnd(); ++it)
            counts.insert(FaultKindText(it.key()), it.value());
        OperationLog::Write(db, {OperationLog::Checked,
                                 QStringLiteral("docfixity"),
                                 summary.Category,
                                 {},
                                 {},
                                 {},
                                 {{QStringLiteral("Started"), OperationLog::Value(summary.Started)},
                                  {QStringLiteral("Finished"), OperationLog::Value(summary.Finished)},
                                  {QStringLiteral("Archives"), summary.Archives},
                                  {QStringLiteral("Documents"), summary.Documents},
                                  {QStringLiteral("Faults"), counts},
                                  {QStringLiteral("Cancelled"), summary.Cancelled},
                                  {QStringLiteral("Recorded"), recorded}}});
    });
}

} // namespace

FixitySummary FixityCheck::Run(const Progress &progress)
{
    m_faults.clear();
    FixitySummary summary;
    summary.Started = QDateTime::currentDateTime();
    // The all-categories code is stored as an empty Category, which Text and FillSummary show as
    // all archives.
    summary.Category = m_category == CataCodeAll ? QString() : m_category;
    Findings found{summary, m_faults};
    const std::vector<ArchiveRow> archives = ReadArchives(m_db, m_category);
    summary.Archives = int(archives.size());
    // The description check runs before any document is read, so its faults appear even when the
    // check is cancelled.
    CheckDescriptions(archives, found);

    // The documents, each read once.
    const QHash<int, RDocFixity> stored = FixityStore(m_db).LoadAll();
    // Digests count only when recorded for the same Filepath; an archive whose path changed is
    // treated as having none.
    const auto digestsOf = [&stored](const ArchiveRow &archive) -> const RDocFixity * {
        const auto found = stored.constFind(archive.Id);
        return found != stored.constEnd() && found->Filepath == archive.Filepath ? &*found : nullptr;
    };
    std::vector<const ArchiveRow *> documents;
    std::vector<DigestStream::Item> items;
    for (const ArchiveRow &archive : archives) {
        // An archive with a blank path is neither read nor counted in Documents.
        if (archive.Filepath.trimmed().isEmpty())
            continue;
        DigestStream::Item item;
        item.Path = archive.Filepath;
        // A document of another size than its digests' is changed without reading it through.
        if (const RDocFixity *digests = digestsOf(archive))
            item.ExpectedSize = digests->Filebyte;
        documents.push_back(&archive);
        items.push_back(std::move(item));
    }
    summary.Documents = int(documents.size());
    const int total = int(documents.size());
    std::vector<ToRecord> toRecord;
    {
        // documents and items share one order, so done pairs each reading with its archive.
        DigestStream stream(std::move(items), true);
        DocReading reading;
        // The loop ends at total or as soon as the stream yields no further reading.
        for (int done = 0; done < total && stream.Next(reading); ++done) {
            const ArchiveRow &archive = *documents[size_t(done)];
            JudgeReading(archive, reading, digestsOf(archive), m_recordMissing, found, toRecord);
            // A false from progress stops the check after the current document, whose findings are
            // kept.
            if (progress && !progress(done + 1, total)) {
                summary.Cancelled = true;
                break;
            }
        }
        // Read before the stream goes out of scope.
        summary.Bytes = stream.BytesRead();
    }
    summary.Recorded = int(toRecord.size());
    summary.Finished = QDateTime::currentDateTime();
    // The check is logged even when cancelled, together with the digests queued so far.
    LogCheck(m_db, summary, toRecord);
    // Findings in the order of the register: by archive, the missing numbers at the end.
    std::stable_sort(m_faults.begin(), m_faults.end(), [](const FixityFault &a, const FixityFault &b) {
        const auto key = [](const FixityFault &f) {
            return f.ArcId == 0 ? std::numeric_limits<int>::max() : f.ArcId;
        };
        return key(a) < key(b);
    });
    return summary;
}

int FixityCheck::RecordDigests(const QList<int> &arcIds, const Progress &progress)
{
    std::vector<DigestStream::Item> items;
    QList<int> ids;
    for (const int id : arcIds) {
        RArchive archive;
        ArchiveGateway(m_db).LoadArchive(id, archive);
        // Ids that LoadArchive does not fill in, or that have no document path, are skipped.
        if (archive.Id != id || archive.Filepath.trimmed().isEmpty())
            continue;
        ids << id;
        // An expected size of -1 sets no size to compare.
        items.push_back({archive.Filepath, -1});
    }
    std::vector<std::pair<int, std::pair<QString, DocReading>>> readings;
    {
        std::vector<QString> paths;
        // The paths are copied out before items is moved into the stream.
        for (const auto &item : items)
            paths.push_back(item.Path);
        DigestStream stream(std::move(items), false);
        DocReading reading;
        for (int done = 0; done < int(ids.size()) && stream.Next(reading); ++done) {
            // Only fully read documents are recorded; missing or unreadable ones are skipped
            // without a fault.
            if (reading.status == DocReading::Read)
                readings.push_back({ids[done], {paths[size_t(done)], reading}});
            // A cancel keeps the readings already taken, and these are still recorded.
            if (progress && !progress(done + 1, int(ids.size())))
                break;
        }
    }
    // With nothing read, no log entry is written.
    if (readings.empty())
        return 0;
    OperationLog::Together(m_db, [&] {
        FixityStore fixity(m_db);
        QJsonArray recorded;
        for (const auto &[id, document] : readings) {
            fixity.Record(id, document.first, document.second);
            recorded.append(id);
        }
        OperationLog::Write(m_db, {OperationLog::DigestsRecorded,
                                   QStringLiteral("docfixity"),
                                   {},
                                   {},
                                   {},
                                   {},
                                   {{QStringLiteral("Recorded"), recorded}}});
    });
    return int(readings.size());
}

void FixityCheck::FillFaults(const QList<FixityFault> &faults, TDataSet &rows)
{
    rows.Close();
    rows.ClearFields();
    const auto field = [&rows](FieldKind kind, const char *name, const QString &label, int width) {
        // Integer fields are given size -1 and text fields size 0.
        TField *field = rows.AddField(kind, QLatin1String(name), kind == FieldKind::Integer ? -1 : 0);
        field->SetDisplayLabel(label);
        field->SetDisplayWidth(width);
        return field;
    };
    // The archive key is kept for lookups but hidden from the grid.
    field(FieldKind::Integer, "ArcId", QStringLiteral("档案序号"), 60)->SetVisible(false);
    field(FieldKind::WideString, "Kind", QStringLiteral("问题"), 80);
    field(FieldKind::WideString, "Code", QStringLiteral("档案编号"), 110);
    field(FieldKind::WideString, "Name", QStringLiteral("档案名称"), 160);
    field(FieldKind::WideString, "CataName", QStringLiteral("分类"), 90);
    field(FieldKind::WideString, "Filepath", QStringLiteral("电子文档"), 200);
    field(FieldKind::WideString, "Detail", QStringLiteral("说明"), 260);
    rows.BeginLoad();
    for (const FixityFault &fault : faults) {
        // The values follow the field order above; an ArcId of 0 is loaded as null.
        const QVariant values[] = {fault.ArcId == 0 ? QVariant() : QVariant(fault.ArcId),
                                   FaultKindText(fault.kind),
                                   fault.Code,
                                   fault.Name,
                                   fault.CataName,
                                   fault.Filepath,
                                   fault.Detail};
        rows.LoadRow(values);
    }
    rows.EndLoad();
}

void FixityCheck::FillSummary(const FixitySummary &summary, TDataSet &row)
{
    row.Close();
    row.ClearFields();
    row.AddField(FieldKind::WideString, QStringLiteral("Category"), 0);
    row.AddField(FieldKind::DateTime, QStringLiteral("Started"));
    row.AddField(FieldKind::DateTime, QStringLiteral("Finished"));
    row.AddField(FieldKind::Integer, QStringLiteral("Archives"));
    row.AddField(FieldKind::Integer, QStringLiteral("Documents"));
    row.AddField(FieldKind::Integer, QStringLiteral("Faults"));
    row.AddField(FieldKind::WideString, QStringLiteral("Summary"), 0);
    row.BeginLoad();
    // An empty Category is shown with the all-archives label.
    const QVariant values[] = {summary.Category.isEmpty() ? QStringLiteral("全部档案") : summary.Category,
                               summary.Started,
                               summary.Finished,
                               summary.Archives,
                               summary.Documents,
                               summary.Faults(),
                               summary.Text()};
    row.LoadRow(values);
    row.EndLoad();
}
