// File access for the engine: where resources are found, where the game may write, and
// whole-file reads and atomic whole-file writes.
//
// Resource names are resolved against the search paths in order, then against the resource
// root; a relative search path is taken relative to the resource root. Folders held here
// always end with "/".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trellis {

using Bytes = std::vector<uint8_t>;

class FileUtils {
public:
    /// Starts with the resource root and writable folder the environment names (see
    /// resourceRootFromEnvironment and writablePathFromEnvironment) and no search paths.
    FileUtils();

    /// The process-wide instance the engine and the framework use.
    static FileUtils& shared();

    /// Sets the folder resource names are resolved against last.
    void setResourceRoot(std::string folder);
    /// The resource root, ending with "/".
    const std::string& resourceRoot() const { return resourceRoot_; }

    /// Replaces the search paths (folders, tried in order before the resource root).
    void setSearchPaths(std::vector<std::string> folders);
    /// Adds one search path at the end, or at the front when front is set.
    void addSearchPath(std::string folder, bool front = false);
    /// The search paths, each ending with "/", relative ones already joined to the resource root.
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }

    /// The full path of the first regular file found for name: an absolute name as it is,
    /// otherwise search paths then the resource root. Empty when no such file exists.
    std::string fullPathFor(std::string_view name) const;
    /// True when name resolves to a regular file.
    bool fileExists(std::string_view name) const { return !fullPathFor(name).empty(); }
    /// The whole content of the resource called name; nothing (and a log line) when it is
    /// missing or cannot be read.
    std::optional<Bytes> readResource(std::string_view name) const;

    /// Sets the folder the game writes to (tests and the headless driver give their own).
    void setWritablePath(std::string folder);
    /// The writable folder, ending with "/"; it may not exist yet.
    const std::string& writablePath() const { return writablePath_; }
    /// Creates the writable folder and its parents when missing; false (and a log line) on failure.
    bool ensureWritablePath() const;

    /// The resource root the environment asks for: $POMARIA_RESOURCES when set and not empty,
    /// otherwise buildFolder.
    static std::string resourceRootFromEnvironment(std::string_view buildFolder);
    /// The writable folder the environment asks for: $POMARIA_DATA_DIR when set, otherwise
    /// $XDG_DATA_HOME/pomaria (when that is an absolute path), otherwise ~/.local/share/pomaria.
    static std::string writablePathFromEnvironment();

    /// True for paths starting with "/".
    static bool isAbsolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }
    /// The path of name beside file: file's folder followed by name (name itself when absolute).
    static std::string siblingPath(std::string_view file, std::string_view name);
    /// True when path names an existing regular file (no resolution).
    static bool regularFileExists(const std::string& path);
    /// Reads a whole regular file at path (no resolution); nothing on failure, with the reason
    /// in error when given. Refuses non-regular files such as pipes, which could block.
    static std::optional<Bytes> readWholeFile(const std::string& path,
                                              std::string* error = nullptr);
    /// Replaces the file at path with bytes so that a crash at any instant leaves the old file
    /// or the new one whole: writes path + ".tmp", syncs it, renames it over path and syncs the
    /// folder. False on failure, with the reason in error; the old file is then untouched.
    static bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                                    std::string* error = nullptr);
    /// Creates a folder and its parents; true when it exists afterwards.
    static bool createDirectories(const std::string& folder, std::string* error = nullptr);

private:
    std::string joinToRoot(std::string folder) const;

    std::string resourceRoot_;
    std::vector<std::string> searchPaths_;
    std::string writablePath_;
};

}  // namespace trellis
