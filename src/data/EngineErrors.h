#pragma once
// Engine failures as the clerk reads them: a Chinese sentence saying what happened and what
// to do, with the engine's own text kept below it for whoever has to look further.

#include "Exceptions.h"

#include <QString>

class QSqlError;

namespace EngineErrors {

// The engine's own text of the error (never empty).
QString EngineText(const QSqlError &error);
// The sentence for a failure a clerk can meet (a locked or read-only database, a full disk, a
// server that went away, a value too long, a duplicate key, a row another clerk holds), then
// the engine's text; the engine's text alone for any other failure.
QString FailureText(const QSqlError &error);
// Whether the connection to a server was lost (a restart, a dropped network): the statement
// never ran, and a new connection may succeed.
bool ConnectionLost(const QSqlError &error);

} // namespace EngineErrors

// A statement that failed because the connection to the server was lost.
class EConnectionLost : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};
