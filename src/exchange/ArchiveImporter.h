#pragma once
// The archive side of the spreadsheet import. The importer says which archive fields a sheet
// can fill (code, name, category, filing department and person, filing date, security level,
// copies, storage place, electronic document, notes: every column the archive list exports),
// stores one sheet value into the archive being built, holding the built archives in a review
// list, and saves the reviewed archives as new archives, all of them or none. An archive whose
// sheet gives no number of copies gets one, as a new archive in the form does.
//
// A category is given by its whole name, or by its code where two categories share a name,
// and looked up among the categories as they were at the first lookup; a name that matches
// none leaves the archive without category. No category is ever created. Before anything is
// saved the review list says, per row, what the clerk should look at (the column "提示"): a
// category name that matches no category or several, a code that repeats in the sheet or is
// already in the register.
//
// Use by the import wizard: Hooks() gives the wizard's callbacks; ReviewList() is the target
// data set that the wizard appends to and shows for review; TemplatePath() the sample
// workbook beside the program.

#include "Archive.h"
#include "ExchangeTypes.h"
#include "SheetImport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariant>

class TArchiveImporter : public QObject
{
    Q_OBJECT
public:
    // Opens the review list at once: empty, with every archive column.
    explicit TArchiveImporter(QObject *owner = nullptr);
    ~TArchiveImporter() override;

    TArchiveSet *ReviewList() const { return m_review; }

    // Clears the list and fills it with the target fields in mapping order; answers the
    // index of the last one.
    int ListTargetFields(QList<TField *> &fields) const;
    // Stores the value into the field of the review row being appended. Dates take
    // "yyyy-mm-dd" with "-", "/" or "." between the parts, or the form with 年, 月 and 日,
    // optionally with a time of day; numbers must be whole. A value the field cannot take
    // raises EConvertError naming the field and the value. An empty value leaves the field
    // empty.
    void SetTargetValue(TField *field, const QVariant &value);
    // Saves every review row as a new archive in one transaction. False (and nothing saved)
    // when a row could not be saved; FailedRow() then names it. An error rolls everything
    // back and goes on to the caller, its message naming the row.
    bool SaveRows(const Exchange::ProgressProc &progress = {});
    // The file the rows come from, named by the operation log's entry of the import.
    void SetSource(const QString &file) { m_source = file; }
    // The review row (from 0) that stopped the last SaveRows, or -1.
    int FailedRow() const { return m_failedRow; }
    // Drops the review rows: the list is read again and is empty.
    void ResetRows();

    // The review list's calculated field that says what is wrong with a row (empty text
    // when nothing is), and the number of rows for which it says something.
    TField *RemarkFld() const { return m_remark; }
    int RemarkCount();
    // The remark of a review row (physical row of the list).
    QString RemarkOf(int physicalRow);

    // The callbacks for the import wizard, bound to this importer.
    Exchange::TImportHooks Hooks();

    // The sample workbook that shows the expected columns.
    static QString TemplatePath();

private:
    void LoadCategories();
    // The first category, in SlfId order, of the whole name (blanks around it ignored), or
    // the category of that code; null for none. Its stored name goes to cataName.
    QVariant CategoryOf(const QString &name, QString *cataName = nullptr);
    // Counts the codes of the review rows afresh once the rows have changed.
    void RecountCodes();

    TArchiveSet *m_review;
    TField *m_remark = nullptr;
    TCataSet *m_catas = nullptr;
    QHash<QString, QPair<int, QString>> m_catasByName;
    QHash<QString, int> m_namesCount;
    QHash<QString, QPair<int, QString>> m_catasByCode;
    // The archive codes of the register, read once; the codes of the review rows and how
    // often each occurs.
    QSet<QString> m_registerCodes;
    bool m_registerCodesRead = false;
    QHash<QString, int> m_reviewCodes;
    bool m_codesStale = true;
    int m_failedRow = -1;
    QString m_source;
};
