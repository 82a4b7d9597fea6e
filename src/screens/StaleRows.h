#pragma once
// Edits of rows that a list read earlier: another clerk may have changed or deleted the row
// since, and such an edit is not written over it.

#include "Archive.h"
#include "Prompts.h"

// Whether the edit may be written, from how the stored row stands now; when it may not, the
// operator is told why with `gone` or `changed`.
inline bool StoredRowAllowsEdit(RowState state, const QString &gone, const QString &changed)
{
    switch (state) {
    case RowState::Gone:
        ShowInfo(gone);
        return false;
    case RowState::Changed:
        ShowInfo(changed);
        return false;
    case RowState::Unchanged:
        break;
    }
    return true;
}
