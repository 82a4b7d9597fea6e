#pragma once
// The fixed pictures of the administration windows, drawn at any size so that they stay
// sharp on scaled screens.

#include <QPixmap>

namespace AdminPictures {

enum Kind {
    Operator, // a person: the operator list and its items
    Backup,   // a stack of disks: the backup window
    Warning,  // a warning sign: the clear-data window
};

QPixmap Draw(Kind kind, int size);

} // namespace AdminPictures
