#pragma once

// A loopback proxy in front of a Firebird server, for the faults of a school
// network: it passes everything on until told to go silent (connections stay
// open and nothing more goes either way, as when a cable is pulled or a
// switched-off PC's address still answers) or to drop every connection (as
// when the server restarts). POSIX only.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talviron::testing {

class StallProxy {
public:
    // Forwards 127.0.0.1:port() to 127.0.0.1:targetPort. Throws when it
    // cannot listen.
    explicit StallProxy(int targetPort);
    ~StallProxy();
    StallProxy(const StallProxy&) = delete;
    StallProxy& operator=(const StallProxy&) = delete;

    int port() const { return port_; }
    // The host text that reaches the server through the proxy: "127.0.0.1/<port>".
    std::string host() const;

    // Once `bytes` more bytes have come from the server, every connection,
    // and every one accepted later, goes silent for good.
    void silenceAfter(std::uint64_t bytes);
    // Once `bytes` more bytes have come from the server, every connection is
    // closed; later connections are passed on again.
    void dropAfter(std::uint64_t bytes);
    // When a client asks to detach, that request is not passed on and the
    // connections go silent, or are closed: a network that fails while the
    // program closes its connection. Only on an unencrypted wire (the
    // client's wire_crypt=disabled), where the request can be told.
    void silenceAtDetach();
    void dropAtDetach();
    // Bytes passed from the server to its clients so far.
    std::uint64_t bytesFromServer() const { return fromServer_.load(); }
    // True once a silence or a drop has taken effect.
    bool struck() const { return struck_.load(); }

private:
    enum class Mode { Pass, SilenceAfter, DropAfter, Silent };
    struct Pair {
        int client;
        int server;  // -1 while silent
    };

    void run();
    void wake();
    void closePair(Pair& pair);

    int target_;
    int listener_ = -1;
    int port_ = 0;
    int wakePipe_[2] = {-1, -1};
    mutable std::mutex mutex_;
    Mode mode_ = Mode::Pass;
    std::uint64_t budget_ = 0;
    Mode atDetach_ = Mode::Pass;
    std::atomic<std::uint64_t> fromServer_{0};
    std::atomic<bool> struck_{false};
    std::atomic<bool> ending_{false};
    std::vector<Pair> pairs_;  // the proxy's thread only
    std::thread thread_;
};

}  // namespace talviron::testing
