#pragma once
// The rules of Windows file names that the host applies before it opens
// anything: the names that reach beyond the files, and the reserved device
// names. Plain text rules on UTF-8, with no windows.h, so that they build
// and are tried anywhere.

#include <cstddef>

namespace tabrix::host::windows {

// Whether the name (UTF-8) leads past the files of the file system: into
// the namespaces of devices (\\.\..., \\?\..., \\?\GLOBALROOT\..., \??\...,
// with either slash), where disks and volumes are opened by number, or to a
// colon anywhere but right after a leading drive letter, which names an
// alternate stream of a file (a.inc:stream). A reserved device name with a
// colon after it (PRN:, COM1:) is that device, as in DOS.
bool ReachesBeyondFiles(const char* name);

// Room for the name of a reserved device with its NUL: COM¹ in UTF-8.
constexpr std::size_t kDeviceNameSize = 8;

// Whether the name (UTF-8) is a reserved device name by Windows' rule,
// written down beside its table in file_names.cpp; if so, device is the
// device's own name, upper case (NUL for "nul.txt", COM1 for "c:\x\com1 :").
bool ReservedDeviceName(const char* name, char (&device)[kDeviceNameSize]);

}  // namespace tabrix::host::windows
