/*
 * Implements the archive importer. The wizard maps sheet columns onto the fields ListTargetFields
 * gives, SetTargetValue converts each cell into the review row being appended, and SaveRows writes
 * every review row through one ArchiveBatch inside StatementText::AllOrNothing. The categories are
 * loaded into three hashes on first use (first category per name, how many categories share each
 * name, first category per code), and both cell conversion and the calculated "提示" field use them.
 * The register's codes are read on first use and then kept; the review codes are recounted lazily
 * after any data-set signal marks them stale, so RemarkOf stays cheap when the grid asks for every
 * row.
 */
#include "ArchiveImporter.h"

#include "ArchiveGateway.h"
#include "DocDigest.h"

#include "Exceptions.h"
#include "Paths.h"
#include "QuerySets.h"
#include "Retention.h"
#include "StatementText.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Writes a date the way people type it in a sheet in the form the date fields read:
// 2012.5.1 and 2012年5月1日 as 2012-5-1.
QString NormalisedDate(QString text)
{
    text = text.trimmed();
    // 年 and 月 become separators and 日 is dropped, so "2012年5月1日" turns into "2012-5-1" with no
    // trailing separator, and "2012.5.1" turns into the same text.
    text.replace(QChar(u'年'), QLatin1Char('-'));
    text.replace(QChar(u'月'), QLatin1Char('-'));
    text.replace(QChar(u'日'), QString());
    text.replace(QLatin1Char('.'), QLatin1Char('-'));
    return text.trimmed();
}

// A value that is already a date or date-time passes unchanged. A string is normalised and
// coerced. A string the coercion rejects, and any other type such as a number, ends in the
// EConvertError naming the field's label and the cell text.
QVariant DateValue(TField *field, const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::QDateTime || type == QMetaType::QDate)
        return value;
    const QString text = CellText(value);
    try {
        if (type == QMetaType::QString)
            return CoerceToKind(NormalisedDate(text), FieldKind::DateTime, 0, field->FieldName());
    } catch (const EDatabaseError &) {
    }
    throw EConvertError(QStringLiteral("\"%1\"的值\"%2\"不是有效的日期.").arg(field->DisplayLabel(), text));
}

// QString::toInt accepts only a plain whole number in int range, so cell texts like "3.5", "1,000"
// or "3e2" are refused with the field's label.
QVariant WholeNumber(TField *field, const QVariant &value)
{
    const QString text = CellText(value).trimmed();
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("\"%1\"的值\"%2\"不是有效的整数.").arg(field->DisplayLabel(), text));
    return number;
}

// A number 0 or false is not empty; only null or a string of nothing but blanks is.
bool IsEmptyValue(const QVariant &value)
{
    return value.isNull() || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
}

} // namespace

TArchiveImporter::TArchiveImporter(QObject *owner) : QObject(owner), m_review(new TArchiveSet(this))
{
    TDataSet &rows = *m_review->DataSet();
    // The path itself is what the sheet gives and what is stored.
    rows.FieldByName(QStringLiteral("Filepath"))->SetDisplayLabel(QStringLiteral("电子文档"));
    // The sheet's period (a text or a code) goes into the stored code; the list shows its text.
    m_review->RetentionFld()->SetDisplayLabel(QStringLiteral("保管期限"));
    // The calculated field asks RemarkOf for each row as it is read, so remarks follow edits
    // without being stored.
    m_remark = rows.AddCalcField(FieldKind::WideString, QStringLiteral("Remark"),
                                 [this](const TDataSet &, int row) { return QVariant(RemarkOf(row)); });
    m_remark->SetDisplayLabel(QStringLiteral("提示"));
    m_remark->SetDisplayWidth(160);
    m_remark->SetSize(0);
    // Every reset, state change or row change marks the review codes stale, so the next RemarkOf
    // recounts duplicates in the sheet.
    for (auto signal : {&TDataSet::DataReset, &TDataSet::StateChanged})
        connect(&rows, signal, this, [this] { m_codesStale = true; });
    for (auto signal : {&TDataSet::RowChanged, &TDataSet::RowInserted, &TDataSet::RowRemoved})
        connect(&rows, signal, this, [this](int) { m_codesStale = true; });
    ResetRows();
}

TArchiveImporter::~TArchiveImporter()
{
    // The list is closed while this importer, whose RemarkOf the calculated field calls, still
    // exists.
    m_review->DataSet()->Close();
}

void TArchiveImporter::ResetRows()
{
    m_review->Where() = {};
    // With every filter cleared and the Id set to -1, the query opens the list with all its
    // columns and no rows.
    m_review->Where().Id = -1;
    m_review->Query();
}

int TArchiveImporter::ListTargetFields(QList<TField *> &fields) const
{
    const TDataSet &rows = *m_review->DataSet();
    fields = {m_review->CodeFld(),
              m_review->NameFld(),
              m_review->CataNameFld(),
              rows.FieldByName(QStringLiteral("Arcdept")),
              rows.FieldByName(QStringLiteral("Arcman")),
              m_review->ArcdateFld(),
              m_review->SecurityFld(),
              rows.FieldByName(QStringLiteral("Copys")),
              m_review->LayplaceFld(),
              rows.FieldByName(QStringLiteral("Filepath")),
              m_review->NotesFld(),
              m_review->RetentionFld()};
    // Twelve fields in mapping order, so the answer is 11.
    return int(fields.size()) - 1;
}

void TArchiveImporter::LoadCategories()
{
    // Categories are read once per importer; later changes to the categories are not seen.
    if (m_catas)
        return;
    m_catas = new TCataSet(this);
    m_catas->LoadAll();
    const TDataSet &rows = *m_catas->DataSet();
    const int id = m_catas->IdFld()->Index();
    const int name = m_catas->NameFld()->Index();
    const int code = m_catas->CodeFld()->Index();
    for (int row = 0; row < rows.RecordCount(); ++row) {
        const QString cataName = rows.ValueAt(row, name).toString();
        const QPair<int, QString> cata{rows.ValueAt(row, id).toInt(), cataName};
        // Rows come in SlfId order; the first category of a name is the one that counts.
        if (!m_catasByName.contains(cataName))
            m_catasByName.insert(cataName, cata);
        // Every row counts toward its name, so two categories named "合同" give a count of 2 while
        // the hash keeps only the first. An empty code is never indexed, and a repeated code keeps
        // its first category.
        ++m_namesCount[cataName];
        const QString cataCode = rows.ValueAt(row, code).toString();
        if (!cataCode.isEmpty() && !m_catasByCode.contains(cataCode))
            m_catasByCode.insert(cataCode, cata);
    }
}

QVariant TArchiveImporter::CategoryOf(const QString &name, QString *cataName)
{
    const QString wanted = name.trimmed();
    // Blank input answers null without loading the categories.
    if (wanted.isEmpty())
        return {};
    LoadCategories();
    // A name match wins over a code match, so a code that happens to equal some category's name
    // resolves to that name's category.
    if (const auto found = m_catasByName.constFind(wanted); found != m_catasByName.constEnd()) {
        if (cataName)
            *cataName = found->second;
        return found->first;
    }
    // A code chooses between categories of one name; the row keeps the code, so that it
    // says which of them it is.
    if (const auto found = m_catasByCode.constFind(wanted); found != m_catasByCode.constEnd()) {
        if (cataName)
            *cataName = wanted;
        return found->first;
    }
    return {};
}

void TArchiveImporter::RecountCodes()
{
    // The register's codes are read with blanks trimmed on the first call only; archives saved
    // later are not added here.
    if (!m_registerCodesRead) {
        TRecordSet codes;
        codes.Open(QStringLiteral("select Code from archives"));
        const TDataSet &stored = *codes.DataSet();
        for (int row = 0; row < stored.RecordCount(); ++row)
            m_registerCodes.insert(stored.ValueAt(row, 0).toString().trimmed());
        m_registerCodesRead = true;
    }
    if (!m_codesStale)
        return;
    m_reviewCodes.clear();
    const TDataSet &rows = *m_review->DataSet();
    // A closed list leaves the review counts empty, so no row is marked as repeating.
    if (rows.Active()) {
        const int code = m_review->CodeFld()->Index();
        for (int row = 0; row < rows.RecordCount(); ++row)
            ++m_reviewCodes[rows.ValueAt(row, code).toString().trimmed()];
    }
    m_codesStale = false;
}

QString TArchiveImporter::RemarkOf(int physicalRow)
{
    const TDataSet &rows = *m_review->DataSet();
    QStringList remarks;
    const QString cataName =
        rows.PhysicalValue(physicalRow, m_review->CataNameFld()->Index()).toString().trimmed();
    const bool filed = !rows.PhysicalValue(physicalRow, m_review->CataIdFld()->Index()).isNull();
    if (!cataName.isEmpty()) {
        LoadCategories();
        const int named = m_namesCount.value(cataName);
        // A row resolved by its code keeps the code as its name. Its CataId is set and no category
        // has that name, so named is 0 and no remark is made. One category of the name also gives
        // no remark.
        if (!filed && named == 0)
            remarks << QStringLiteral("分类\"%1\"不存在,将导入为未分类").arg(cataName);
        else if (named > 1)
            remarks << QStringLiteral("有 %1 个分类名为\"%2\",请改填分类编号").arg(named).arg(cataName);
    }
    const QString code = rows.PhysicalValue(physicalRow, m_review->CodeFld()->Index()).toString().trimmed();
    if (!code.isEmpty()) {
        RecountCodes();
        // A code appearing twice among the review rows counts 2 here and marks both rows.
        if (m_reviewCodes.value(code) > 1)
            remarks << QStringLiteral("编号在表中重复");
        if (m_registerCodes.contains(code))
            remarks << QStringLiteral("编号已存在");
    }
    return remarks.join(QStringLiteral("; "));
}

int TArchiveImporter::RemarkCount()
{
    const TDataSet &rows = *m_review->DataSet();
    if (!rows.Active())
        return 0;
    int count = 0;
    // Visible rows are mapped to physical rows because RemarkOf reads physical values. The first
    // call with stale codes recounts them once for the whole loop.
    for (int row = 0; row < rows.RecordCount(); ++row)
        if (!RemarkOf(rows.PhysicalRow(row)).isEmpty())
            ++count;
    return count;
}

void TArchiveImporter::SetTargetValue(TField *field, const QVariant &value)
{
    if (field == m_review->CataNameFld()) {
        QString cataName;
        const QVariant cataId = CategoryOf(CellText(value), &cataName);
        // A name of no category stays in the review, marked, for the clerk to correct.
        if (cataName.isEmpty())
            cataName = CellText(value).trimmed();
        m_review->CataIdFld()->SetValue(cataId);
        m_review->CataNameFld()->SetValue(cataName.isEmpty() ? QVariant() : QVariant(cataName));
        return;
    }
    if (field == m_review->RetentionFld()) {
        bool ok = false;
        // An empty cell is passed as empty text, so Retention::CodeOf decides whether no period is
        // allowed. The code it answers is stored, not the sheet's text.
        const QString code = Retention::CodeOf(IsEmptyValue(value) ? QString() : CellText(value), &ok);
        if (!ok)
            throw EConvertError(
                QStringLiteral("\"保管期限\"的值\"%1\"不是有效的保管期限, 应为永久、定期30年或定期10年.")
                    .arg(CellText(value)));
        field->SetValue(code);
        return;
    }
    const bool copies = field->FieldName() == QLatin1String("Copys");
    // An empty cell in Copys becomes 1; every other field is cleared.
    if (IsEmptyValue(value)) {
        // An archive has at least the one copy it came in.
        if (copies)
            field->SetValue(1);
        else
            field->Clear();
        return;
    }
    switch (field->Kind()) {
    case FieldKind::DateTime:
        field->SetValue(DateValue(field, value));
        break;
    case FieldKind::Integer:
    case FieldKind::LargeInt:
        field->SetValue(WholeNumber(field, value));
        break;
    default:
        // Text fields take the cell's text form; other kinds take the value as the sheet gave it.
        field->SetValue(field->IsText() ? QVariant(CellText(value)) : value);
        break;
    }
}

bool TArchiveImporter::SaveRows(const Exchange::ProgressProc &progress)
{
    m_failedRow = -1;
    TDataSet &rows = *m_review->DataSet();
    // A row still being edited or inserted is posted first, so its values take part in the save.
    if (rows.State() == DataSetState::Insert || rows.State() == DataSetState::Edit)
        rows.Post();
    const int cataName = m_review->CataNameFld()->Index();
    const int code = m_review->CodeFld()->Index();
    const int name = m_review->NameFld()->Index();
    const int arcdept = rows.FieldByName(QStringLiteral("Arcdept"))->Index();
    const int arcman = rows.FieldByName(QStringLiteral("Arcman"))->Index();
    const int arcdate = m_review->ArcdateFld()->Index();
    const int security = m_review->SecurityFld()->Index();
    const int copys = rows.FieldByName(QStringLiteral("Copys"))->Index();
    const int layplace = m_review->LayplaceFld()->Index();
    const int filepath = rows.FieldByName(QStringLiteral("Filepath"))->Index();
    const int notes = m_review->NotesFld()->Index();
    const int retention = m_review->RetentionFld()->Index();

    // The message counts rows from 1: review row 0 is reported as "第 1 条".
    const auto failed = [this](int row, const QString &code, const QString &message) {
        m_failedRow = row;
        return EDatabaseError(
            QStringLiteral("第 %1 条档案(编号\"%2\")保存失败:\n%3").arg(row + 1).arg(code, message));
    };
    // A row without a period takes its category's, as a new archive in the form does.
    QHash<int, QString> defaultPeriods;
    // Each category's default period is asked once per save and cached by id. A null category
    // gives an empty period.
    const auto defaultPeriod = [&defaultPeriods](const QVariant &cataId) {
        if (cataId.isNull() || !cataId.isValid())
            return QString();
        const int id = cataId.toInt();
        if (!defaultPeriods.contains(id))
            defaultPeriods.insert(id, CategoryGateway(*Database).DefaultRetention(id));
        return defaultPeriods.value(id);
    };
    // Returning false or throwing inside leaves nothing saved, as the header's contract for
    // SaveRows states.
    return StatementText::AllOrNothing([&] {
        Exchange::ProgressTicker ticker(progress);
        ArchiveBatch batch(*Database);
        for (int row = 0; row < rows.RecordCount(); ++row) {
            RArchive archive;
            archive.Id = 0;
            // The category the review shows: a batch change of the category column changes
            // the name alone, and the archive must go where the operator saw it go.
            archive.CataId = CategoryOf(rows.ValueAt(row, cataName).toString());
            archive.CataName = rows.ValueAt(row, cataName).toString();
            archive.Code = rows.ValueAt(row, code).toString();
            archive.Name = rows.ValueAt(row, name).toString();
            archive.Arcdept = rows.ValueAt(row, arcdept).toString();
            archive.Arcman = rows.ValueAt(row, arcman).toString();
            archive.Arcdate = rows.ValueAt(row, arcdate);
            archive.Security = rows.ValueAt(row, security).toString();
            // Where the sheet gave no number of copies, the one copy a new archive has.
            archive.Copys = rows.ValueAt(row, copys).isNull() ? 1 : rows.ValueAt(row, copys).toInt();
            archive.Layplace = rows.ValueAt(row, layplace).toString();
            archive.Filepath = rows.ValueAt(row, filepath).toString();
            // The size and digests of a document found where the sheet says it is, as the form
            // records them; a row without a document reads nothing.
            DocReading document;
            // A path that is not an existing file leaves Filebyte and the digests unset. If the
            // digest could not be read, the size falls back to what QFileInfo reports.
            if (!archive.Filepath.isEmpty() && QFileInfo(archive.Filepath).isFile()) {
                document = DigestFile(archive.Filepath);
                archive.Filebyte = document.status == DocReading::Read
                                       ? QVariant(document.Size)
                                       : QVariant(QFileInfo(archive.Filepath).size());
            }
            archive.Notes = rows.ValueAt(row, notes).toString();
            archive.Retention = rows.ValueAt(row, retention).toString();
            if (archive.Retention.isEmpty())
                archive.Retention = defaultPeriod(archive.CataId);
            bool saved = false;
            try {
                saved = bool(batch.Add(archive, row));
            } catch (const ArchiveBatch::ERowRefused &error) {
                // A refusal carries the row it was tagged with at Add, which may be an earlier row
                // than the current one, so its code is read from that row.
                throw failed(error.Tag(), rows.ValueAt(error.Tag(), code).toString(), error.Message());
            } catch (const EAbort &) {
                // An abort passes through unwrapped, so it stays an abort for the caller and is
                // not reported as a failed row.
                throw;
            } catch (const Exception &error) {
                throw failed(row, archive.Code, error.Message());
            }
            // A row the batch declines without an error stops the save; m_failedRow names it and
            // the whole transaction yields false.
            if (!saved) {
                m_failedRow = row;
                return false;
            }
            batch.AddDigests(archive.Id, archive.Filepath, document);
            ticker.Tick();
        }
        try {
            // Finishing with the source file name can still refuse a row, reported by its tag like
            // a refusal at Add.
            batch.Finish(m_source);
        } catch (const ArchiveBatch::ERowRefused &error) {
            throw failed(error.Tag(), rows.ValueAt(error.Tag(), code).toString(), error.Message());
        }
        ticker.Finish();
        return true;
    });
}

Exchange::TImportHooks TArchiveImporter::Hooks()
{
    Exchange::TImportHooks hooks;
    // The wizard ignores the index ListTargetFields returns.
    hooks.GetFields = [this](QList<TField *> &fields) { ListTargetFields(fields); };
    hooks.SetValue = [this](TField *field, const QVariant &value) { SetTargetValue(field, value); };
    hooks.Save = [this](const Exchange::ProgressProc &progress) { return SaveRows(progress); };
    hooks.Opened = [this](const QString &file) { SetSource(file); };
    hooks.Reset = [this] { ResetRows(); };
    // The wizard gets the calculated field itself, so it can show or skip the remark column.
    hooks.Remark = m_remark;
    hooks.CountRemarks = [this] { return RemarkCount(); };
    return hooks;
}

QString TArchiveImporter::TemplatePath()
{
    return QDir(Paths::ShareDir()).filePath(QStringLiteral("archives.xlsx"));
}
