#pragma once
// What the archive list and the lending query add to their grids' popup commands: the batch
// update stores each changed record in the register (the grids change only their cached rows),
// and offers only the columns that the record itself keeps.

class TArchiveList;
class TLendList;
class TpzGridBase;

// The archive list's grid: a batch change of code, name, filing department or person,
// filing date, security level, copies, storage place or notes is saved archive by archive.
void BindArchiveListCommands(TpzGridBase &grid, TArchiveList &list);
// A lending list's grid (the lending query): borrower, department, approver, dates and
// notes are saved lending by lending.
void BindLendListCommands(TpzGridBase &grid, TLendList &list);
