#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace velmora::encoder {

// A queue between two threads that blocks the producer when full; close() ends the stream
// normally, abort() wakes and stops both sides. A full queue lets its producer go on only once
// half is taken, and each side is woken only when it waits: a producer faster than its
// consumer then sleeps once per half a queue, not once per item.
template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

    // False when the consumer aborted; the item is dropped.
    bool push(T item) {
        std::unique_lock lock(mutex_);
        if (!aborted_ && items_.size() >= capacity_) {
            producerWaiting_ = true;
            notFull_.wait(lock, [&] { return aborted_ || items_.size() <= lowWater(); });
            producerWaiting_ = false;
        }
        if (aborted_) {
            return false;
        }
        items_.push_back(std::move(item));
        if (consumerWaiting_) {
            notEmpty_.notify_one();
        }
        return true;
    }

    // Empty once the producer closed and everything was taken, or on abort.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        if (!aborted_ && !closed_ && items_.empty()) {
            consumerWaiting_ = true;
            notEmpty_.wait(lock, [&] { return aborted_ || closed_ || !items_.empty(); });
            consumerWaiting_ = false;
        }
        if (aborted_ || items_.empty()) {
            return std::nullopt;
        }
        T item = std::move(items_.front());
        items_.pop_front();
        if (producerWaiting_ && items_.size() <= lowWater()) {
            notFull_.notify_one();
        }
        return item;
    }

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        notEmpty_.notify_all();
    }

    void abort() {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        items_.clear();
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

private:
    std::size_t lowWater() const { return capacity_ / 2; }

    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable notFull_;
    std::condition_variable notEmpty_;
    std::deque<T> items_;
    bool closed_ = false;
    bool aborted_ = false;
    bool producerWaiting_ = false;
    bool consumerWaiting_ = false;
};

} // namespace velmora::encoder
