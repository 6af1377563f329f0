#pragma once

#include "encoder/bounded_queue.h"

#include <exception>
#include <functional>
#include <optional>
#include <thread>

namespace velmora::encoder {

// Runs a producer on a thread of its own, ahead of the consumer, through a bounded queue; the
// producer only pushes and knows nothing of the thread. Whatever ends the consumer's scope,
// the producer is stopped and joined first.
template <typename T>
class ReadAhead {
public:
    // `produce` gets the push function, which is false once the consumer has gone.
    ReadAhead(std::size_t capacity, std::function<void(const std::function<bool(T)>&)> produce)
        : queue_(capacity) {
        thread_ = std::thread([this, produce = std::move(produce)] {
            try {
                produce([this](T item) { return queue_.push(std::move(item)); });
            } catch (...) {
                error_ = std::current_exception();
            }
            queue_.close();
        });
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead() {
        queue_.abort();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // The next item; empty when the producer is done, after which finish() tells how it ended.
    std::optional<T> next() { return queue_.pop(); }

    // Joins the producer and rethrows what stopped it, if anything did.
    void finish() {
        thread_.join();
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

private:
    BoundedQueue<T> queue_;
    std::exception_ptr error_;
    std::thread thread_;
};

} // namespace velmora::encoder
