// Message boxes: a title and a text shown to the player without blocking the frame loop.
// The engine sends every box to the installed sink; the desktop host installs one that shows
// the box in its window, and the default sink, the headless one, records every box and prints
// it to standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trellis {

/// Where message boxes go. show must return at once (a box is never modal).
class MessageBoxSink {
public:
    virtual ~MessageBoxSink();
    /// Shows one box; title may be empty.
    virtual void show(std::string_view title, std::string_view text) = 0;
};

/// One box as it was asked for.
struct MessageBoxRecord {
    std::string title;
    std::string text;
    bool operator==(const MessageBoxRecord&) const = default;
};

/// The headless sink: records every box in order and prints it to standard error.
class HeadlessMessageBox : public MessageBoxSink {
public:
    void show(std::string_view title, std::string_view text) override;
    /// Every box shown since the last clear, oldest first.
    const std::vector<MessageBoxRecord>& records() const { return records_; }
    /// Forgets the recorded boxes.
    void clear() { records_.clear(); }
    /// Turns the copy on standard error on or off (on by default).
    void setEcho(bool echo) { echo_ = echo; }

private:
    std::vector<MessageBoxRecord> records_;
    bool echo_ = true;
};

/// Shows a box through the installed sink.
void showMessageBox(std::string_view title, std::string_view text);

/// The installed sink (the process-wide headless one unless another was installed).
MessageBoxSink& messageBoxSink();
/// The process-wide headless sink, installed by default.
HeadlessMessageBox& headlessMessageBox();
/// Installs sink (not owned; it must stay alive while installed); null restores the headless one.
void setMessageBoxSink(MessageBoxSink* sink);

/// Installs a sink for the lifetime of this object, then puts the previous one back.
class ScopedMessageBoxSink {
public:
    explicit ScopedMessageBoxSink(MessageBoxSink& sink);
    ~ScopedMessageBoxSink();
    ScopedMessageBoxSink(const ScopedMessageBoxSink&) = delete;
    ScopedMessageBoxSink& operator=(const ScopedMessageBoxSink&) = delete;

private:
    MessageBoxSink* previous_;
};

}  // namespace trellis
