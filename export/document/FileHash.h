#pragma once

// What tells that a file is the one an export wrote: its length and a
// 64-bit hash of its bytes (XXH64), fed as the bytes pass by. Not a
// cryptographic hash: it answers "is this still our file?", and at 200,000
// pupils it costs the writer a few milliseconds where SHA-256 costs a tenth
// of a second.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talviron::exporter {

class FileHash {
public:
    FileHash();
    void add(std::string_view bytes);
    // "<length>:<16 hex digits>"; the bytes added so far, more may follow.
    std::string text() const;

private:
    std::uint64_t lanes_[4];
    unsigned char pending_[32];
    size_t pendingSize_ = 0;
    std::uint64_t length_ = 0;
};

std::string HashOf(std::string_view bytes);

}  // namespace talviron::exporter
