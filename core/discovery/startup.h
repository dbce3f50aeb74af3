// Start-up, rescan and close of the core, the OS version test, the request
// that makes the OS re-enumerate its devices, and thin file operations.
#pragma once
#include "kiv_types.h"

// Sets the debug level (-1 keeps it), empties the enclosure list, registers
// the products and runs the first discovery pass.
int initSES(int level);
// Refreshes the adapters and runs the handle scan and discovery again,
// keeping the enclosures and their numbers.
int rescanSES();
void closeSES();
bool checkOsVersion();
// 1 when the OS accepted the re-enumeration request, else 0.
int rescanDevices();

// Win32 file handles as u32; -1 is failure. Files are closed with closeDeviceHandle.
u32 fileOpen(const char* path);
u32 fileCreate(const char* path);
int fileRead(u32 handle, void* buf, u32 n);
int fileWrite(u32 handle, const void* buf, u32 n);
int fileSize(u32 handle);
// The size of a regular file by its path, or -1 for anything else (a
// directory, a pipe, a FIFO, a device) or a path that cannot be read; the
// file is not opened, so a FIFO cannot block.
s64 regularFileSize(const char* path);
// What a path names, found without opening it, so a FIFO cannot block.
enum class PathKind { Missing, Regular, Other };  // Other: a directory, a FIFO, a device
PathKind pathKind(const char* path);
// The whole size of an open file, or -1.
s64 fileSize64(u32 handle);
