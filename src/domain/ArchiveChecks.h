#pragma once
// What every write of an archive checks first, the save of one archive and the batch alike.

#include <QVariant>

struct RArchive;
class TDatabase;

namespace ArchiveChecks {

// Raises ETextTooLong for a text longer than its column holds on a server.
void Texts(const RArchive &archive);
// Whether the category an archive is filed under still exists. On a server the row is held
// until the transaction ends, so a clerk deleting it waits for the archive to be stored.
bool CategoryExists(TDatabase &db, const QVariant &cataId);

} // namespace ArchiveChecks
