// The resource file cache: whole resource files kept in memory by name, read on first request
// and freed by an exit hook. Readers such as the puzzle kit's indexed packs look at the cached
// bytes in place.
#pragma once

#include <string>
#include <vector>

/// One cached file. data is owned by the cache (null when the file could not be read) and
/// stays valid until the record is removed or the engine tears down; length is in bytes.
struct ZenFileCache {
    unsigned char* data = nullptr;
    int length = 0;
    std::string name;
};

/// The cached record of the resource file name, reading it on the first request; a file that
/// cannot be read is cached without data and not tried again.
ZenFileCache zen_get_resource_file_cache(const char* name);

/// Every cached record, in name order.
std::vector<ZenFileCache> zen_get_all_resource_file_cache();

/// Removes the record of name and frees its buffer; an unknown name changes nothing.
void zen_remove_resource_file_cache(const char* name);

/// The exit hook of the cache: frees every cached buffer and empties the cache.
void resource_file_cache_callback(void* data);
