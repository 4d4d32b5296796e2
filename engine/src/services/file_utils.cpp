/*
 * Finds and reads resource files, and writes files so that a crash leaves either the old content
 * or the new. Names are looked up in the search folders and then in the resource root. Stored
 * folders end in a slash, so that a path is made by plain joining. The low-level functions report
 * through optional error strings, while readResource and ensureWritablePath log their failures.
 */
#include "trellis/services/file_utils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "trellis/base/log.h"

namespace trellis {

namespace {

constexpr std::string_view kTag = "trellis";

// An empty folder becomes "./", since a bare "/" would mean the filesystem root.
std::string withSlash(std::string folder) {
    if (folder.empty()) return "./";
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string envOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Tries $HOME, then the user database, then the current folder, so the result is never an empty
// default.
std::string homeFolder() {
    std::string home = envOrEmpty("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

// Reads errno, so it must run before any cleanup call such as close or unlink that may change it.
std::string errnoText(const char* what, const std::string& path) {
    return std::string(what) + " \"" + path + "\": " + std::strerror(errno);
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Writes all of bytes to fd, retrying after interruptions and short writes.
bool writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Syncs a folder so that a rename inside it survives a power cut.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure is ignored: by now the rename has happened and the new file is in place.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// The environment is read once, here; later changes to it do not move these folders.
FileUtils::FileUtils()
    : resourceRoot_(withSlash(resourceRootFromEnvironment("resources"))),
      writablePath_(withSlash(writablePathFromEnvironment())) {}

FileUtils& FileUtils::shared() {
    static FileUtils instance;
    return instance;
}

void FileUtils::setResourceRoot(std::string folder) {
    resourceRoot_ = withSlash(std::move(folder));
}

std::string FileUtils::joinToRoot(std::string folder) const {
    // The root is joined in when a search folder is added, so a later setResourceRoot does not
    // move folders already in the list. Set the root first.
    folder = withSlash(std::move(folder));
    return isAbsolutePath(folder) ? folder : resourceRoot_ + folder;
}

void FileUtils::setSearchPaths(std::vector<std::string> folders) {
    searchPaths_.clear();
    for (auto& f : folders) searchPaths_.push_back(joinToRoot(std::move(f)));
}

void FileUtils::addSearchPath(std::string folder, bool front) {
    std::string joined = joinToRoot(std::move(folder));
    // Earlier folders win in fullPathFor, so a folder put in front overrides files of the same
    // name in the others.
    if (front) {
        searchPaths_.insert(searchPaths_.begin(), std::move(joined));
    } else {
        searchPaths_.push_back(std::move(joined));
    }
}

std::string FileUtils::fullPathFor(std::string_view name) const {
    if (name.empty()) return {};
    std::string path(name);
    // An absolute name skips the search folders and the root. An empty result means that no
    // regular file was found.
    if (isAbsolutePath(name)) return regularFileExists(path) ? path : std::string();
    for (const auto& folder : searchPaths_) {
        std::string candidate = folder + path;
        if (regularFileExists(candidate)) return candidate;
    }
    std::string candidate = resourceRoot_ + path;
    return regularFileExists(candidate) ? candidate : std::string();
}

std::optional<Bytes> FileUtils::readResource(std::string_view name) const {
    std::string path = fullPathFor(name);
    if (path.empty()) {
        // A string_view need not end in a null character, hence the explicit length.
        logErrorf(kTag, "resource \"%.*s\" not found", static_cast<int>(name.size()), name.data());
        return std::nullopt;
    }
    std::string error;
    auto bytes = readWholeFile(path, &error);
    if (!bytes) logError(kTag, error);
    return bytes;
}

void FileUtils::setWritablePath(std::string folder) {
    writablePath_ = withSlash(std::move(folder));
}

bool FileUtils::ensureWritablePath() const {
    std::string error;
    // setWritablePath only stores the name; the folder itself is created here.
    if (createDirectories(writablePath_, &error)) return true;
    logError(kTag, error);
    return false;
}

std::string FileUtils::resourceRootFromEnvironment(std::string_view buildFolder) {
    std::string fromEnv = envOrEmpty("POMARIA_RESOURCES");
    return fromEnv.empty() ? std::string(buildFolder) : fromEnv;
}

std::string FileUtils::writablePathFromEnvironment() {
    std::string dataDir = envOrEmpty("POMARIA_DATA_DIR");
    if (!dataDir.empty()) return withSlash(dataDir);
    // A relative $XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    std::string xdg = envOrEmpty("XDG_DATA_HOME");
    if (isAbsolutePath(xdg)) return withSlash(xdg) + "pomaria/";
    return withSlash(homeFolder()) + ".local/share/pomaria/";
}

std::string FileUtils::siblingPath(std::string_view file, std::string_view name) {
    if (isAbsolutePath(name)) return std::string(name);
    // The slash is kept: "maps/a.txt" with "b.png" gives "maps/b.png", while a file without a
    // folder gives just "b.png".
    size_t slash = file.rfind('/');
    std::string folder =
        slash == std::string_view::npos ? std::string() : std::string(file.substr(0, slash + 1));
    return folder + std::string(name);
}

bool FileUtils::regularFileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts and a dangling one does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<Bytes> FileUtils::readWholeFile(const std::string& path, std::string* error,
                                              size_t maxBytes, ReadFailure* failure) {
    // Both out-parameters may be null. An empty file is a success with no bytes; only nullopt
    // means failure.
    auto fail = [&](ReadFailure kind, std::string text) -> std::optional<Bytes> {
        if (failure) *failure = kind;
        setError(error, std::move(text));
        return std::nullopt;
    };
    if (failure) *failure = ReadFailure::None;
    // Non-blocking, so that opening a pipe with no writer returns at once; fstat then refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR counts as missing too: a parent in the path is a file, so nothing can exist
        // below it.
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        return fail(missing ? ReadFailure::Missing : ReadFailure::System,
                    errnoText("cannot open", path));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        std::string text = errnoText("cannot read", path);
        ::close(fd);
        return fail(ReadFailure::System, std::move(text));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ReadFailure::NotRegular, "cannot read \"" + path + "\": not a regular file");
    }
    auto tooLarge = [&] {
        ::close(fd);
        return fail(ReadFailure::TooLarge, "cannot read \"" + path + "\": larger than " +
                                               std::to_string(maxBytes) + " bytes");
    };
    // Refuses a file known to be too big before memory is reserved for it.
    if (static_cast<uintmax_t>(st.st_size) > maxBytes) return tooLarge();
    Bytes bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string text = errnoText("cannot read", path);
            ::close(fd);
            return fail(ReadFailure::System, std::move(text));
        }
        if (n == 0) break;
        // The file may grow while it is read; the limit holds for what is read, not the size.
        if (static_cast<size_t>(n) > maxBytes - bytes.size()) return tooLarge();
        // The check above keeps bytes.size() at or below maxBytes, so its subtraction cannot wrap.
        // With a limit of 100000, a full first chunk of 65536 leaves room for 34464.
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

namespace {

// Null unless a test installs a hook, which is then called at each stage of writeFileAtomically
// that is reached, in order.
void (*writeStepHook)(FileUtils::WriteStep) = nullptr;

void reachStep(FileUtils::WriteStep step) {
    if (writeStepHook) writeStepHook(step);
}

}  // namespace

void FileUtils::setWriteStepHookForTesting(void (*hook)(WriteStep)) {
    writeStepHook = hook;
}

bool FileUtils::writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                                    std::string* error) {
    if (path.empty() || path.back() == '/') {
        setError(error, "cannot write \"" + path + "\": not a file name");
        return false;
    }
    std::string folder = siblingPath(path, "");
    if (!folder.empty() && !createDirectories(folder, error)) return false;

    // The temporary file sits beside the target because rename replaces a file atomically only
    // within one filesystem. A leftover from an interrupted write is truncated and reused. Two
    // writers of the same path would share this name, so they must not overlap.
    std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        setError(error, errnoText("cannot create", temporary));
        return false;
    }
    // The data must be on disk before the rename makes it the file; otherwise a power cut
    // could leave the new name pointing at an empty file.
    const char* failure = nullptr;
    reachStep(WriteStep::BeforeWrite);
    if (!writeAll(fd, bytes)) {
        failure = "cannot write";
    } else {
        reachStep(WriteStep::AfterWrite);
        if (::fsync(fd) != 0) {
            failure = "cannot sync";
        } else {
            reachStep(WriteStep::AfterSync);
        }
    }
    // The message is built before close, which may overwrite errno.
    std::string failureText = failure ? errnoText(failure, temporary) : std::string();
    // A failed close also counts, as some filesystems report write errors only then; an earlier
    // failure keeps its own message.
    if (::close(fd) != 0 && failureText.empty()) failureText = errnoText("cannot close", temporary);
    if (!failureText.empty()) {
        setError(error, std::move(failureText));
        ::unlink(temporary.c_str());
        return false;
    }
    reachStep(WriteStep::BeforeRename);
    // Until this call succeeds the old file is untouched, so the failures above lose only the
    // temporary copy.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        setError(error, errnoText("cannot rename over", path));
        ::unlink(temporary.c_str());
        return false;
    }
    reachStep(WriteStep::AfterRename);
    // A bare file name has no folder part, so the current folder is synced instead.
    syncFolder(folder.empty() ? std::string(".") : folder);
    return true;
}

bool FileUtils::createDirectories(const std::string& folder, std::string* error) {
    if (folder.empty()) return true;
    std::string partial;
    size_t start = 0;
    // Creates each prefix in turn: "/a/b" gives an empty prefix, which is skipped, then "/a" and
    // "/a/b". A trailing slash causes one more mkdir of the same folder, which ends in EEXIST.
    while (start <= folder.size()) {
        size_t slash = folder.find('/', start);
        size_t end = slash == std::string::npos ? folder.size() : slash;
        partial = folder.substr(0, end);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            setError(error, errnoText("cannot create folder", partial));
            return false;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    struct stat st {};
    // EEXIST is also what mkdir reports when a plain file has the name, so only this check proves
    // that the result is a folder.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        setError(error, "cannot create folder \"" + folder + "\": a file is in the way");
        return false;
    }
    return true;
}

}  // namespace trellis
