#pragma once

#include <atomic>

namespace velmora::encoder {

// Asks a run to stop; safe to set from another thread or a signal handler.
class CancelToken {
public:
    void cancel() noexcept { flag_.store(true); }
    bool cancelled() const noexcept { return flag_.load(); }
    // For a step started again after a cancelled one.
    void reset() noexcept { flag_.store(false); }

private:
    std::atomic<bool> flag_{false};
};

} // namespace velmora::encoder
