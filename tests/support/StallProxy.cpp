/*
 * Relays bytes between clients and a server from one background thread, and cuts the relay at a
 * chosen point. Callers change the mode, the byte budget and the detach setting under the mutex; a
 * byte written to a pipe ends the thread's wait in poll when a change must be seen at once. The
 * connection pairs belong to that thread until the destructor has joined it. The budget counts
 * server-to-client bytes only.
 */
#include "support/StallProxy.h"

#include <algorithm>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talviron::testing {

namespace {

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A chunk from the client that ends with Firebird's detach request
// (op_detach, 21, then the attachment's object id), on a plain wire.
bool endsWithDetach(const char* data, ssize_t size) {
    if (size < 8)
        return false;
    // The last eight bytes are read as two big-endian 32-bit numbers, and the zeros checked in the
    // second limit the match to object ids below 65536. With id 5 the chunk ends in 0 0 0 21 0 0 0
    // 5.
    const auto* p = reinterpret_cast<const unsigned char*>(data + size - 8);
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 21 && p[4] == 0 && p[5] == 0;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. Without MSG_NOSIGNAL a vanished
        // peer would raise SIGPIPE and end the test program.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then reads
// back. The thread starts last because run() uses the listener and the pipe at once.
StallProxy::StallProxy(int targetPort) : target_(targetPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(wakePipe_) != 0) {
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("the stall proxy cannot listen on the loopback");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

// The flag is set before the wake so that the loop finds it once poll returns. The join must
// precede the closing, as the thread uses the pairs and descriptors until then.
StallProxy::~StallProxy() {
    ending_ = true;
    wake();
    thread_.join();
    for (Pair& pair : pairs_)
        closePair(pair);
    ::close(listener_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string StallProxy::host() const {
    return "127.0.0.1/" + std::to_string(port_);
}

void StallProxy::silenceAfter(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        mode_ = bytes == 0 ? Mode::Silent : Mode::SilenceAfter;
        budget_ = bytes;
        if (bytes == 0)
            struck_ = true;
    }
    // A thread asleep in poll still watches the pairs chosen under the old mode; waking it makes
    // it build a new set.
    wake();
}

void StallProxy::dropAfter(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        mode_ = Mode::DropAfter;
        budget_ = bytes;
    }
    wake();
}

void StallProxy::silenceAtDetach() {
    std::lock_guard lock(mutex_);
    atDetach_ = Mode::Silent;
}

void StallProxy::dropAtDetach() {
    std::lock_guard lock(mutex_);
    atDetach_ = Mode::DropAfter;
}

void StallProxy::wake() {
    const char byte = 0;
    [[maybe_unused]] const auto ignored = ::write(wakePipe_[1], &byte, 1);
}

void StallProxy::closePair(Pair& pair) {
    if (pair.client >= 0)
        ::close(pair.client);
    if (pair.server >= 0)
        ::close(pair.server);
    pair.client = pair.server = -1;
}

void StallProxy::run() {
    char buffer[16384];
    while (!ending_) {
        Mode mode;
        {
            std::lock_guard lock(mutex_);
            mode = mode_;
        }
        std::vector<pollfd> fds{{wakePipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        // In silence the pairs stay open but are left out of the poll set, so nothing is read from
        // them.
        if (mode != Mode::Silent)
            for (const Pair& pair : pairs_) {
                fds.push_back({pair.client, POLLIN, 0});
                fds.push_back({pair.server, POLLIN, 0});
            }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents & POLLIN)
            [[maybe_unused]] const auto ignored = ::read(wakePipe_[0], buffer, sizeof buffer);
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client >= 0) {
                // A silent network accepts and never answers.
                const int server = mode == Mode::Silent ? -1 : connectTo(target_);
                if (mode != Mode::Silent && server < 0)
                    ::close(client);
                else
                    pairs_.push_back({client, server});
            }
        }
        bool drop = false, silenced = false;
        for (size_t i = 2; i + 1 < fds.size() && !drop && !silenced; i += 2) {
            // Pair 0 sits at fds 2 and 3, pair 1 at 4 and 5. A connection accepted in this pass is
            // appended behind the polled pairs, so these indexes still hold.
            Pair& pair = pairs_[(i - 2) / 2];
            if (pair.client < 0)
                continue;
            for (const bool toClient : {false, true}) {
                const pollfd& from = fds[toClient ? i + 1 : i];
                if (!(from.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                size_t room = sizeof buffer;
                if (toClient) {
                    std::lock_guard lock(mutex_);
                    // Reading no more than the budget makes the cut exact: with 100 bytes left, a
                    // read of 60 leaves 40, and the next takes at most 40.
                    if (mode_ == Mode::SilenceAfter || mode_ == Mode::DropAfter)
                        room = static_cast<size_t>(std::min<std::uint64_t>(room, budget_));
                }
                const ssize_t n = room == 0 ? 0 : ::recv(from.fd, buffer, room, 0);
                // The whole chunk is withheld, not just the request at its end. The setting then
                // returns to Pass, so it strikes once for each call that arms it.
                if (!toClient && endsWithDetach(buffer, n)) {
                    std::lock_guard lock(mutex_);
                    if (atDetach_ != Mode::Pass) {
                        struck_ = true;
                        if (atDetach_ == Mode::DropAfter) {
                            drop = true;
                        } else {
                            mode_ = Mode::Silent;
                            silenced = true;
                        }
                        atDetach_ = Mode::Pass;
                        break;
                    }
                }
                const bool passed = n > 0 && writeAll(toClient ? pair.client : pair.server, buffer,
                                                      static_cast<size_t>(n));
                // An ended stream or an error on either side closes both ends. A room of 0 means a
                // spent budget instead, and goes on to the strike below.
                if (!passed && room > 0) {
                    closePair(pair);
                    break;
                }
                if (!toClient)
                    continue;
                fromServer_ += static_cast<std::uint64_t>(n);
                std::lock_guard lock(mutex_);
                if (mode_ != Mode::SilenceAfter && mode_ != Mode::DropAfter)
                    continue;
                // The mode may have changed since the read, so a chunk can exceed the budget: 5000
                // bytes against a new budget of 100 subtract only 100, where plain subtraction
                // would wrap around.
                budget_ -= std::min<std::uint64_t>(budget_, static_cast<std::uint64_t>(n));
                if (budget_ > 0)
                    continue;
                struck_ = true;
                if (mode_ == Mode::DropAfter) {
                    mode_ = Mode::Pass;
                    drop = true;
                } else {
                    mode_ = Mode::Silent;
                    silenced = true;
                }
                break;
            }
        }
        if (drop)
            for (Pair& pair : pairs_)
                closePair(pair);
        // Closed pairs are erased only after the loop, since erasing inside it would shift the
        // indexes that match fds.
        pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(), [](const Pair& p) { return p.client < 0; }),
                     pairs_.end());
    }
}

}  // namespace talviron::testing
