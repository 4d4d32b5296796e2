/*
 * Keeps one map from a file name to its record and the buffer the record points into. A lookup
 * that misses loads the file through zen_bin_load and stores the result, while a hit reads
 * nothing. Callers get a copy of the record but share the cache's buffer, so a copy's data pointer
 * must not be used once the name is removed or the exit hook has run.
 */
#include "layout/zen_resource_file_cache.h"

#include <climits>
#include <map>
#include <memory>

#include "support/zen_data.h"
#include "support/zen_diag.h"
#include "support/zen_hooks.h"

namespace {

// A record and the buffer behind its data pointer.
struct CachedFile {
    ZenFileCache record;
    std::unique_ptr<unsigned char[]> bytes;
};

std::map<std::string, CachedFile>& cache() {
    static std::map<std::string, CachedFile> files;
    return files;
}

bool hookRegistered = false;

}  // namespace

ZenFileCache zen_get_resource_file_cache(const char* name) {
    if (!hookRegistered) {
        hookRegistered = true;
        zen_atexit(resource_file_cache_callback, nullptr);
    }
    if (!name) return {};
    auto found = cache().find(name);
    if (found != cache().end()) return found->second.record;
    CachedFile file;
    size_t length = 0;
    file.bytes = zen_bin_load(name, &length);
    if (length > static_cast<size_t>(INT_MAX)) {
        // The record counts bytes in an int; a larger file is treated as unreadable.
        ZENLOG("resource file %s is too large to cache (%zu bytes)", name, length);
        file.bytes.reset();
        length = 0;
    }
    // The pointer is taken before the move into the map; moving a unique_ptr leaves the heap
    // address unchanged, so the record still matches its buffer afterwards.
    file.record = {file.bytes.get(), static_cast<int>(length), name};
    return cache().emplace(name, std::move(file)).first->second.record;
}

std::vector<ZenFileCache> zen_get_all_resource_file_cache() {
    std::vector<ZenFileCache> records;
    records.reserve(cache().size());
    for (const auto& [name, file] : cache()) records.push_back(file.record);
    return records;
}

void zen_remove_resource_file_cache(const char* name) {
    if (!name) return;
    cache().erase(name);
}

void resource_file_cache_callback(void*) {
    cache().clear();
}
