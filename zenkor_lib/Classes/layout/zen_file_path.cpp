/*
 * Turns relative paths into paths in the engine's writable folder and writes raw buffers to disk.
 * Both functions leave absolute paths alone and join the rest straight onto the folder without
 * adding a separator, but each applies its own test for absolute.
 */
#include "layout/zen_file_path.h"

#include <cstdio>
#include <string_view>

#include "trellis/base/log.h"
#include "trellis/services/file_utils.h"

namespace {

bool hasDriveLetter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':';
}

}  // namespace

std::string zen_path_get_write(const char* path) {
    if (!path) return trellis::FileUtils::shared().writablePath();
    std::string_view p(path);
    if (hasDriveLetter(p) || (!p.empty() && (p[0] == '/' || p[0] == '\\'))) return std::string(p);
    return trellis::FileUtils::shared().writablePath() + std::string(p);
}

void zen_bin_dump(const void* data, int length, const char* path) {
    // Null data is accepted only with length 0, which still creates the file or empties an
    // existing one.
    if (!path || length < 0 || (length > 0 && !data)) return;
    std::string_view p(path);
    // Unlike zen_path_get_write, a leading backslash does not make the path absolute here.
    std::string file = hasDriveLetter(p) || (!p.empty() && p[0] == '/')
                           ? std::string(p)
                           : trellis::FileUtils::shared().writablePath() + std::string(p);
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        trellis::logErrorf("ZenZen", "zen_bin_dump: cannot open \"%s\"", file.c_str());
        return;
    }
    std::fwrite(data, 1, static_cast<size_t>(length), f);
    std::fclose(f);
}
