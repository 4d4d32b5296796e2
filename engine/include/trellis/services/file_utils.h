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
    /// Why readWholeFile gave nothing.
    enum class ReadFailure {
        None,        ///< the read succeeded
        Missing,     ///< no file at the path (nor the folders leading to it)
        NotRegular,  ///< a folder, pipe, device or socket: never read, as it could block or not end
        TooLarge,    ///< larger than the size limit of the read
        System,      ///< the system refused or failed (permissions, too many open files, I/O)
    };
    /// The most readWholeFile reads unless told otherwise, in bytes (64 MiB).
    static constexpr size_t kMaxReadBytes = size_t{64} << 20;

    /// The steps of writeFileAtomically, in order, at which a test may stop the writer.
    enum class WriteStep {
        BeforeWrite,   ///< the temporary file is created and still empty
        AfterWrite,    ///< the bytes are written, not yet synced
        AfterSync,     ///< the temporary file is synced, still open
        BeforeRename,  ///< the temporary file is closed, the old file untouched
        AfterRename,   ///< the new file has replaced the old one, the folder not yet synced
    };
    /// Test-only fault point: hook is called with each step of every writeFileAtomically (a
    /// crash test ends the process from it); null, the default, calls nothing.
    static void setWriteStepHookForTesting(void (*hook)(WriteStep));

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
    /// Reads a whole regular file at path (no resolution) of at most maxBytes bytes; nothing on
    /// failure, with the reason in error and its kind in failure when given. Every file the
    /// engine reads comes through here: non-regular files such as pipes and devices, which
    /// could block or never end, are refused without reading.
    static std::optional<Bytes> readWholeFile(const std::string& path, std::string* error = nullptr,
                                              size_t maxBytes = kMaxReadBytes,
                                              ReadFailure* failure = nullptr);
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
