#include "trellis/services/settings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "text_parse.h"
#include "trellis/base/log.h"
#include "trellis/services/file_utils.h"

namespace trellis {

namespace {

constexpr std::string_view kTag = "trellis";
constexpr std::string_view kHeader = "pomaria-settings 1";
constexpr int kMaxAsideNames = 100;

std::unique_ptr<SettingsStore>& sharedSlot() {
    static std::unique_ptr<SettingsStore> store;
    return store;
}

void appendEscaped(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    out += "\\x";
                    out += kHex[u >> 4];
                    out += kHex[u & 15];
                } else {
                    out += c;
                }
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) return false;
        switch (s[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'x': {
                int hi = i + 1 < s.size() ? hexDigit(s[i + 1]) : -1;
                int lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

bool parseInt(std::string_view s, int& out) {
    return text_parse::parseWhole(s, out);
}

bool pathTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

// An atomic write makes a new inode and a write in place moves the size or the change times,
// so an equal stamp is the same version of the file.
std::optional<SettingsStore::FileStamp> SettingsStore::stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{
        static_cast<uint64_t>(st.st_dev),         static_cast<uint64_t>(st.st_ino),
        static_cast<int64_t>(st.st_size),         static_cast<int64_t>(st.st_mtim.tv_sec),
        static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<int64_t>(st.st_ctim.tv_sec),
        static_cast<int64_t>(st.st_ctim.tv_nsec)};
}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {
    load();
}

SettingsStore& SettingsStore::shared() {
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_unique<SettingsStore>(FileUtils::shared().writablePath() +
                                               std::string(kFileName));
    }
    return *slot;
}

void SettingsStore::closeShared() {
    sharedSlot().reset();
}

std::string SettingsStore::getString(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(fallback);
    const Value& v = it->second;
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<int>(&v)) return std::to_string(*i);
    return std::get<bool>(v) ? "true" : "false";
}

int SettingsStore::getInt(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const Value& v = it->second;
    if (const auto* i = std::get_if<int>(&v)) return *i;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    int parsed = 0;
    return parseInt(std::get<std::string>(v), parsed) ? parsed : fallback;
}

bool SettingsStore::getBool(std::string_view key, bool fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const Value& v = it->second;
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* i = std::get_if<int>(&v)) return *i != 0;
    const auto& s = std::get<std::string>(v);
    if (s == "true") return true;
    if (s == "false") return false;
    return fallback;
}

void SettingsStore::setString(std::string key, std::string value) {
    store(std::move(key), Value(std::move(value)));
}

void SettingsStore::setInt(std::string key, int value) {
    store(std::move(key), Value(value));
}

void SettingsStore::setBool(std::string key, bool value) {
    store(std::move(key), Value(value));
}

// A value equal to the one held (same kind, same value) changes nothing the file would hold.
void SettingsStore::store(std::string key, Value value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::move(key), std::move(value));
    } else if (it->second == value) {
        return;
    } else {
        it->second = std::move(value);
    }
    dirty_ = true;
}

bool SettingsStore::erase(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    values_.erase(it);
    dirty_ = true;
    return true;
}

std::string SettingsStore::serialize() const {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [key, value] : values_) {
        appendEscaped(out, key);
        if (const auto* s = std::get_if<std::string>(&value)) {
            out += "\ts\t";
            appendEscaped(out, *s);
        } else if (const auto* i = std::get_if<int>(&value)) {
            out += "\ti\t";
            out += std::to_string(*i);
        } else {
            out += std::get<bool>(value) ? "\tb\ttrue" : "\tb\tfalse";
        }
        out += '\n';
    }
    return out;
}

bool SettingsStore::flush() {
    if (!canWrite_) {
        logErrorf(kTag,
                  "settings store \"%s\" not saved: it could not be read when opened (%s), "
                  "and writing now would replace what it holds",
                  path_.c_str(), readError_.c_str());
        return false;
    }
    // The game saves after every sound it plays, mostly with nothing changed: then the file
    // already holds this text, and writing it again would only cost a sync.
    if (!dirty_ && written_ && stampOf(path_) == written_) return true;
    std::string text = serialize();
    std::string error;
    if (!FileUtils::writeFileAtomically(
            path_, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &error)) {
        written_.reset();  // the file may now hold anything: the next flush writes
        logErrorf(kTag, "settings store not saved: %s", error.c_str());
        return false;
    }
    dirty_ = false;
    written_ = stampOf(path_);
    return true;
}

void SettingsStore::load() {
    values_.clear();
    dirty_ = false;
    canWrite_ = true;
    written_.reset();
    // A temporary file left by a flush that never finished holds nothing the store needs.
    ::unlink((path_ + ".tmp").c_str());

    std::string error;
    FileUtils::ReadFailure failure = FileUtils::ReadFailure::None;
    const std::optional<FileStamp> before = stampOf(path_);
    auto bytes = FileUtils::readWholeFile(path_, &error, FileUtils::kMaxReadBytes, &failure);
    if (!bytes) {
        switch (failure) {
            case FileUtils::ReadFailure::Missing:
                return;  // first run
            case FileUtils::ReadFailure::TooLarge:
                moveAside(error);  // far beyond any store: damaged, but kept
                return;
            default:
                // A passing error (too many open files, I/O) says nothing about the file:
                // moving it aside or writing over it could lose the player's progress.
                canWrite_ = false;
                readError_ = error;
                logErrorf(kTag,
                          "settings store \"%s\" cannot be read now (%s); running empty and "
                          "not writing over it until it is opened again",
                          path_.c_str(), error.c_str());
                return;
        }
    }
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!parse(text, error)) {
        values_.clear();
        moveAside(error);
        return;
    }
    // Only a file that holds exactly what flush would write, and that did not change while it
    // was read, lets a flush with nothing changed leave it alone.
    if (before && stampOf(path_) == before && serialize() == text) written_ = before;
}

bool SettingsStore::parse(std::string_view text, std::string& error) {
    size_t lineNumber = 0;
    bool sawHeader = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (!sawHeader) {
            if (line != kHeader) {
                error = "the first line is not \"" + std::string(kHeader) + "\"";
                return false;
            }
            sawHeader = true;
            continue;
        }
        if (line.empty()) continue;
        size_t tab1 = line.find('\t');
        size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos ||
            tab2 != tab1 + 2) {
            error = "line " + std::to_string(lineNumber) + " is not key, type and value";
            return false;
        }
        std::string key;
        std::string raw;
        if (!unescape(line.substr(0, tab1), key) || !unescape(line.substr(tab2 + 1), raw)) {
            error = "line " + std::to_string(lineNumber) + " holds a malformed escape";
            return false;
        }
        char type = line[tab1 + 1];
        int number = 0;
        if (type == 's') {
            values_.insert_or_assign(std::move(key), Value(std::move(raw)));
        } else if (type == 'i' && parseInt(raw, number)) {
            values_.insert_or_assign(std::move(key), Value(number));
        } else if (type == 'b' && (raw == "true" || raw == "false")) {
            values_.insert_or_assign(std::move(key), Value(raw == "true"));
        } else {
            error = "line " + std::to_string(lineNumber) + " holds a value of unknown type or form";
            return false;
        }
    }
    if (!sawHeader) {
        error = "the file is empty";
        return false;
    }
    return true;
}

void SettingsStore::moveAside(const std::string& reason) {
    errno = EEXIST;  // what is reported when every aside name is taken
    for (int n = 0; n < kMaxAsideNames; ++n) {
        std::string aside =
            path_ + ".unreadable" + (n == 0 ? std::string() : "." + std::to_string(n));
        if (pathTaken(aside)) continue;
        if (::rename(path_.c_str(), aside.c_str()) == 0) {
            logErrorf(kTag,
                      "settings store \"%s\" cannot be read (%s); kept as \"%s\", starting empty",
                      path_.c_str(), reason.c_str(), aside.c_str());
            return;
        }
        break;
    }
    logErrorf(kTag,
              "settings store \"%s\" cannot be read (%s) nor moved aside (%s); starting empty, "
              "the next flush replaces it",
              path_.c_str(), reason.c_str(), std::strerror(errno));
}

}  // namespace trellis
