/*
 * Claims a name by binding a Unix stream socket to it and keeping the descriptor: whoever has the
 * name bound holds the claim. Only EADDRINUSE is reported as taken; other socket or bind errors
 * yield a claim on nothing.
 */
#include "encoder/process_claim.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace velmora::encoder {

std::optional<ProcessClaim> ProcessClaim::tryClaim(std::string_view name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The leading zero byte puts the name into the abstract namespace: no file, no cleanup.
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return none();
    }
    // Trailing zero bytes count in an abstract name, so the size must stop where the name does.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        const int error = errno;
        close(fd);
        if (error == EADDRINUSE) {
            return std::nullopt;
        }
        return none();
    }
    return ProcessClaim(fd);
}

ProcessClaim& ProcessClaim::operator=(ProcessClaim&& other) noexcept {
    // The old descriptor leaves with `other`, whose destructor closes it.
    std::swap(fd_, other.fd_);
    return *this;
}

ProcessClaim::~ProcessClaim() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

} // namespace velmora::encoder
