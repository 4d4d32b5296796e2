// Paths in the engine's writable folder, and a whole-buffer dump to a file (development aids).
#pragma once

#include <string>

/// path itself when it is absolute (a leading slash or backslash, or "X:"), otherwise the
/// engine's writable folder followed by path.
std::string zen_path_get_write(const char* path);
/// Writes length bytes of data to the file path (absolute when it begins with a slash or "X:",
/// otherwise in the writable folder); a file that cannot be opened is logged and skipped.
void zen_bin_dump(const void* data, int length, const char* path);
