/*
 * Passes each message to the sink held in one static pointer, or to a headless sink that records
 * it while that pointer is null. The pointer is read afresh for every message, so installing a
 * sink takes effect at once. Sinks are not owned here and must outlive their installation.
 */
#include "trellis/services/message_box.h"

#include <cstdio>

namespace trellis {

namespace {
MessageBoxSink*& installed() {
    static MessageBoxSink* sink = nullptr;
    return sink;
}
}  // namespace

MessageBoxSink::~MessageBoxSink() = default;

void HeadlessMessageBox::show(std::string_view title, std::string_view text) {
    records_.push_back({std::string(title), std::string(text)});
    if (echo_) {
        std::fprintf(stderr, "[message box] %.*s: %.*s\n", static_cast<int>(title.size()),
                     title.data(), static_cast<int>(text.size()), text.data());
    }
}

void showMessageBox(std::string_view title, std::string_view text) {
    messageBoxSink().show(title, text);
}

MessageBoxSink& messageBoxSink() {
    MessageBoxSink* sink = installed();
    return sink ? *sink : headlessMessageBox();
}

HeadlessMessageBox& headlessMessageBox() {
    static HeadlessMessageBox sink;
    return sink;
}

void setMessageBoxSink(MessageBoxSink* sink) {
    installed() = sink;
}

ScopedMessageBoxSink::ScopedMessageBoxSink(MessageBoxSink& sink) : previous_(installed()) {
    installed() = &sink;
}

// Nested scopes must end in reverse order, since each puts back the pointer it found.
ScopedMessageBoxSink::~ScopedMessageBoxSink() {
    installed() = previous_;
}

}  // namespace trellis
