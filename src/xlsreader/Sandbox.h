#pragma once
// The walls around the .xls reader: once the input is open, the process keeps only that file,
// its answer (standard output) and its diagnostics (standard error), and may do little more
// than read the one, write the others, manage its memory and end. Anything else (opening a
// file, a socket, starting a program, signalling another process) ends it at once.

namespace XlsSandbox {

// Closes every descriptor but standard output and standard error (standard input too).
void CloseInheritedDescriptors();
// Limits memory, processor time, file size and descriptors, then installs the system-call
// filter. `input`: the open descriptor of the workbook. False when the filter could not be
// installed, in which case nothing may be read.
bool Enter(int input);

} // namespace XlsSandbox
