#pragma once
// The archive list behind the main window's archive grid: it opens the archive form for a new
// or the current archive, deletes the current one after confirmation, and keeps its cached rows
// in step with what the form saved.

#include "Archive.h"
#include "ArchiveGateway.h"

#include <functional>

class QWidget;

class TArchiveList : public QObject
{
    Q_OBJECT
public:
    // Called by the form's lending button with the archive as the form was opened with it.
    using TLendCallback = std::function<void(const RArchive &archive)>;

    // The list reads through the process-wide connection; its writes go through `db`.
    explicit TArchiveList(QObject *owner = nullptr, TDatabase *db = Database);
    ~TArchiveList() override;

    // The rows shown, and the conditions of the next Query (reset before a search).
    TArchiveSet *Rows() const { return m_rows; }
    TDataSet *DataSet() const { return m_rows->DataSet(); }
    RArchiveWhere &Where() { return m_rows->Where(); }
    void Query() { m_rows->Query(); }
    // The archive of the current row, read afresh with its open lendings; Id 0 without one.
    RArchive AsData() const;
    ArchiveGateway &Gateway() { return m_gateway; }

    // Opens the archive form on a new archive (today, one copy, no category); true when it
    // closed with OK.
    bool NewArchive();
    // Opens the archive form on the current row's archive, read afresh with its open lendings;
    // an empty list opens a new archive.
    bool OpenArchive(TLendCallback lend = {});
    // Deletes the current row's archive once the operator confirms; the cached row goes only
    // when the database row did. The archive's lendings stay.
    bool DeleteCurrent();
    // Reopens the list with its last statement; the current row is not kept.
    void Refresh();
    // Imports archives from a workbook through the import wizard; after an import the list is
    // reopened. Answers whether archives were imported.
    bool ImportArchives();
    // The form's save callback: writes the archive, then mirrors it in the cached row of its
    // Id, appended when the list has none. Answers whether the database took it. With `read`
    // (the row as the list held it when the form opened), an archive that another program has
    // changed or deleted since is not written: the operator is told and nothing is stored.
    bool SaveToList(RArchive &archive, const RArchive *read = nullptr);

    // The window the archive forms are opened over; the main window when none is set.
    QWidget *FormOwner() const;
    void SetFormOwner(QWidget *owner) { m_formOwner = owner; }

    // What the status bar says of the archives still being read and of the keyword index
    // being built; empty when neither is going on.
    QString StatusText() const;

signals:
    void StatusTextChanged(const QString &text);
    // An archive added or changed through the list's form has been stored.
    void ArchiveSaved(const RArchive &archive);

private:
    TArchiveSet *m_rows;
    ArchiveGateway m_gateway;
    QWidget *m_formOwner = nullptr;
    int m_indexPercent = -1;
};
