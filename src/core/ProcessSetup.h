#pragma once
// Settings of the whole process that the C library reads, made first thing in main.

// - Large buffers: buffers of a quarter megabyte or more are mapped on their own, so that
//   they go back to the system as soon as they are freed (a file read whole, the sheet it
//   becomes, the blocks an import gives back as it goes). Without this the C library raises
//   its threshold as large buffers come and go, and keeps what they freed in its heap.
// - The local time zone: every local date-time goes through mktime, which reads the zone
//   file again on each call while TZ is unset (three file look-ups a row when a hundred
//   thousand archives are imported). Naming the same zone file in TZ has it read once; a
//   process started with TZ keeps its own.
void SetUpProcess();

class QByteArray;
// Writes all the bytes to the standard output of a helper program (the readers answer through
// it), going on after an interrupted write; false when the output is closed or fails.
bool WriteAllToStandardOutput(const QByteArray &bytes);
