#pragma once
// How the process's allocator treats large buffers.

// Buffers of a quarter megabyte or more are mapped on their own, so that they go back to
// the system as soon as they are freed: a file read whole, the sheet it becomes, the blocks
// an import gives back as it goes. Without this the C library raises its threshold as large
// buffers come and go, and keeps what they freed in its heap. Called first thing in main.
void ReturnLargeBuffersToTheSystem();
