#pragma once
// What the designer's own files share and nobody else needs.

#include "ReportModel.h"

#include <QString>

class QTreeWidget;

namespace Report {

// Object names start with the kind, as templates written elsewhere name them ("Text1").
QString NamePrefix(ObjectKind kind);

// The designer's warning box; the designer stays as it was.
void DesignerWarning(const QString &text);

// The data tree, whose fields are dragged as their expression, which is all a band needs to
// show them.
QTreeWidget *NewFieldTree();

} // namespace Report
