#pragma once

#include <optional>
#include <string_view>

namespace velmora::encoder {

// A name that one process at a time may hold. The kernel keeps it as long as the process lives
// and drops it when the process ends, by a crash too; nothing is written to any disk. It is a
// Unix socket in Linux's abstract namespace, closed on exec so that programs this process
// starts never inherit it.
class ProcessClaim {
public:
    // Claims `name`; nullopt when another process (or another claim of this one) holds it.
    // A system without the abstract namespace gives a claim that guards nothing, since a
    // missing guard must not stop every conversion.
    static std::optional<ProcessClaim> tryClaim(std::string_view name);
    // A claim on nothing, for a run with nothing to guard.
    static ProcessClaim none() { return ProcessClaim(-1); }

    ProcessClaim(ProcessClaim&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ProcessClaim& operator=(ProcessClaim&& other) noexcept;
    ProcessClaim(const ProcessClaim&) = delete;
    ProcessClaim& operator=(const ProcessClaim&) = delete;
    ~ProcessClaim();

    // Whether the claim keeps other processes out (false for none() and where unsupported).
    bool guards() const { return fd_ >= 0; }

private:
    explicit ProcessClaim(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace velmora::encoder
