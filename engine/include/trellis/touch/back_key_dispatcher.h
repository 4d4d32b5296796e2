// Delivers the back key to every registered receiver, in registration order.
#pragma once

#include <cstddef>
#include <vector>

namespace trellis {

/// Receives the back key.
class BackKeyDelegate {
public:
    virtual ~BackKeyDelegate() = default;
    /// The back key was pressed.
    virtual void onBackKey() = 0;
};

class BackKeyDispatcher {
public:
    /// Registers a receiver (not retained: receivers unregister themselves when leaving).
    void add(BackKeyDelegate* delegate);
    /// Unregisters a receiver; safe while the key is being delivered.
    void remove(BackKeyDelegate* delegate);
    /// True when delegate is registered.
    bool contains(const BackKeyDelegate* delegate) const;
    /// Delivers one back-key press; receivers added meanwhile wait for the next press.
    void dispatch();
    /// Number of registered receivers.
    size_t size() const;

private:
    std::vector<BackKeyDelegate*> delegates_;  // null marks one removed during a dispatch
    bool dispatching_ = false;
};

}  // namespace trellis
