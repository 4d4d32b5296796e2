// Binary blobs kept in the settings store as base64 text, and whole-file reads of resources.
#pragma once

#include <cstddef>
#include <memory>

/// Stores length bytes of data under key as base64 text without line breaks (the empty text
/// when length <= 0). Does not flush the store.
void zen_data_save(const char* key, const void* data, int length);

/// Reads the blob under key into buffer (capacity bytes). Returns its length, or 0 when it is
/// absent, empty or longer than capacity (buffer then untouched). A zero byte follows the data
/// when there is room; an absent or empty blob leaves one zero byte when capacity > 0.
int zen_data_load(const char* key, void* buffer, int capacity);

/// Reads a whole file, resolved against the resource search path, in binary. Returns the bytes
/// (the caller owns them; one zero byte follows them, not counted) and their count in *length,
/// or null and 0 when the file cannot be read. length may be null.
std::unique_ptr<unsigned char[]> zen_bin_load(const char* path, size_t* length);
