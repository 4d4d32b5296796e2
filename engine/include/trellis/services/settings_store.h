// The settings store: texts, integers and booleans under string keys, kept in one text file
// in the writable folder and written only by an explicit flush.
//
// File format (UTF-8 text, one entry a line, keys in byte order):
//     pomaria-settings 1
//     <key> TAB <type> TAB <value>
// where type is "s" (text), "i" (decimal integer) or "b" ("true" or "false"). In keys and
// values a backslash, tab, line feed, carriage return and every other byte below 0x20 or
// equal to 0x7f is escaped as \\, \t, \n, \r or \xHH, so keys and values may hold any bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace trellis {

class SettingsStore {
public:
    /// Name of the store's file in the writable folder.
    static constexpr std::string_view kFileName = "settings.txt";

    /// Opens the store kept at path and reads it. A missing file gives an empty store. A file
    /// read whole that cannot be parsed (or one too large for any store) is moved aside
    /// (path + ".unreadable", numbered when taken), reported in the log, and the store starts
    /// empty. When the system fails the read (too many open files, an I/O error, a folder or
    /// device at the path), the file may be good: the store says so in the log, starts empty
    /// and never writes over the file (flush fails); opening it again once the error has passed
    /// reads it.
    explicit SettingsStore(std::string path);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// The process-wide store at the shared FileUtils' writable folder + kFileName, opened on
    /// first use.
    static SettingsStore& shared();
    /// Drops the process-wide store without flushing, so the next shared() opens it again (for
    /// instance after the writable folder changed).
    static void closeShared();

    /// The file the store was opened at.
    const std::string& path() const { return path_; }

    /// The text under key: texts as stored, integers in decimal, booleans "true"/"false";
    /// fallback when absent.
    std::string getString(std::string_view key, std::string_view fallback = {}) const;
    /// The integer under key: integers, texts holding a whole decimal int, booleans as 0 or 1;
    /// fallback when absent or not such a value.
    int getInt(std::string_view key, int fallback = 0) const;
    /// The boolean under key: booleans, integers other than 0, texts "true"/"false"; fallback
    /// when absent or not such a value.
    bool getBool(std::string_view key, bool fallback = false) const;

    /// Stores a text under key (in memory until flush).
    void setString(std::string key, std::string value);
    /// Stores an integer under key (in memory until flush).
    void setInt(std::string key, int value);
    /// Stores a boolean under key (in memory until flush).
    void setBool(std::string key, bool value);
    /// True when key holds a value.
    bool contains(std::string_view key) const { return values_.find(key) != values_.end(); }
    /// Removes key; false when it was absent.
    bool erase(std::string_view key);
    /// Number of keys.
    size_t size() const { return values_.size(); }

    /// Writes the whole store to its file atomically (the old file or the new one survives a
    /// crash at any instant); false, with a log line, when it could not be written or the file
    /// could not be read when the store was opened. When no value changed and the file is still
    /// the one this store read or last wrote, holding exactly what it would write, it succeeds
    /// without writing.
    bool flush();
    /// False when the file could not be read when the store was opened, so flush refuses to
    /// write over what it may hold.
    bool canWrite() const { return canWrite_; }
    /// True when a value changed since the last successful flush or the load (setting a key to
    /// the value of the same kind it already holds changes nothing).
    bool dirty() const { return dirty_; }

    /// The file's text for the current content (what flush writes).
    std::string serialize() const;

private:
    using Value = std::variant<std::string, int, bool>;

    /// One version of a file on disk: device, inode, size, modification and change times.
    struct FileStamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        int64_t changedSeconds = 0;
        int64_t changedNanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };
    /// The stamp of the file at path now; nullopt when there is none.
    static std::optional<FileStamp> stampOf(const std::string& path);

    void store(std::string key, Value value);
    void load();
    bool parse(std::string_view text, std::string& error);
    void moveAside(const std::string& reason);

    std::string path_;
    std::map<std::string, Value, std::less<>> values_;
    bool dirty_ = false;
    bool canWrite_ = true;   ///< false after a system error while reading the file
    std::string readError_;  ///< that error, for flush's log line
    /// The file as this store read or last wrote it, when it holds serialize() of the values
    /// as they were then; nullopt when the file may hold anything else (none, or not in that
    /// form, or a write failed).
    std::optional<FileStamp> written_;
};

}  // namespace trellis
