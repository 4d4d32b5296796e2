/*
 * Calls registered delegates in the order they were added, over one list that stays stable while
 * callbacks add or remove entries.
 */
#include "trellis/touch/back_key_dispatcher.h"

#include <algorithm>

namespace trellis {

void BackKeyDispatcher::add(BackKeyDelegate* delegate) {
    if (!delegate || contains(delegate)) return;
    delegates_.push_back(delegate);
}

void BackKeyDispatcher::remove(BackKeyDelegate* delegate) {
    auto it = std::find(delegates_.begin(), delegates_.end(), delegate);
    if (it == delegates_.end()) return;
    // Erasing here would shift later delegates under the running loop and skip one; the emptied
    // slot is swept out after the pass.
    if (dispatching_)
        *it = nullptr;
    else
        delegates_.erase(it);
}

bool BackKeyDispatcher::contains(const BackKeyDelegate* delegate) const {
    return delegate &&
           std::find(delegates_.begin(), delegates_.end(), delegate) != delegates_.end();
}

void BackKeyDispatcher::dispatch() {
    if (dispatching_) return;
    dispatching_ = true;
    // Delegates added by a callback land past this count and first hear the next key.
    const size_t count = delegates_.size();
    for (size_t i = 0; i < count; ++i)
        if (delegates_[i]) delegates_[i]->onBackKey();
    dispatching_ = false;
    std::erase(delegates_, nullptr);
}

size_t BackKeyDispatcher::size() const {
    return static_cast<size_t>(
        std::count_if(delegates_.begin(), delegates_.end(), [](auto* d) { return d != nullptr; }));
}

}  // namespace trellis
