/*
 * Computes XXH64 with seed 0 over bytes that arrive in pieces of any size. Full 32-byte blocks are
 * mixed into four lanes as they come, and the remainder waits in pending_ for the next add() or
 * for text(). How the input is cut up does not change the result, so HashOf over a whole text
 * equals the same bytes added piecemeal.
 */
#include "export/document/FileHash.h"

#include <bit>
#include <cstring>

namespace talviron::exporter {

namespace {

constexpr std::uint64_t P1 = 11400714785074694791ull, P2 = 14029467366897019727ull, P3 = 1609587929392839161ull,
                        P4 = 9650029242287828579ull, P5 = 2870177450012600261ull;

std::uint64_t rotl(std::uint64_t x, int r) {
    // r must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
    return (x << r) | (x >> (64 - r));
}

// Little-endian whatever the machine, so a record means the same everywhere.
// On a little-endian machine that is a plain load: byte by byte, the hash
// of a large file cost more than writing it.
std::uint64_t read64(const unsigned char* p) {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
    }
    return v;
}

std::uint32_t read32(const unsigned char* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t round(std::uint64_t acc, std::uint64_t input) {
    acc += input * P2;
    acc = rotl(acc, 31);
    return acc * P1;
}

std::uint64_t merge(std::uint64_t acc, std::uint64_t lane) {
    acc ^= round(0, lane);
    return acc * P1 + P4;
}

}  // namespace

FileHash::FileHash() : lanes_{P1 + P2, P2, 0, 0 - P1} {}

void FileHash::add(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    length_ += n;
    // Top up a block left unfinished by the last call. With 20 bytes waiting and 50 added, 12
    // complete it, the loop below takes 32, and 6 are kept.
    if (pendingSize_ > 0) {
        const size_t take = std::min(n, sizeof pending_ - pendingSize_);
        std::memcpy(pending_ + pendingSize_, p, take);
        pendingSize_ += take;
        p += take;
        n -= take;
        if (pendingSize_ < sizeof pending_)
            return;
        for (int lane = 0; lane < 4; ++lane)
            lanes_[lane] = round(lanes_[lane], read64(pending_ + 8 * lane));
        pendingSize_ = 0;
    }
    for (; n >= 32; p += 32, n -= 32)
        for (int lane = 0; lane < 4; ++lane)
            lanes_[lane] = round(lanes_[lane], read64(p + 8 * lane));
    // Fewer than 32 bytes remain here, so pending_ is never full between calls.
    std::memcpy(pending_, p, n);
    pendingSize_ = n;
}

std::string FileHash::text() const {
    std::uint64_t h;
    if (length_ >= 32) {
        h = rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) + rotl(lanes_[3], 18);
        for (const std::uint64_t lane : lanes_)
            h = merge(h, lane);
    } else {
        // Under 32 bytes no lane was ever mixed, so lanes_[2] still holds the seed, 0.
        h = lanes_[2] + P5;
    }
    h += length_;
    // The tail goes in steps of 8, 4 and 1 bytes: 15 bytes make one of 8, one of 4 and three
    // single ones. Members are only read, so adding can go on afterwards.
    const unsigned char* p = pending_;
    size_t n = pendingSize_;
    for (; n >= 8; p += 8, n -= 8)
        h = rotl(h ^ round(0, read64(p)), 27) * P1 + P4;
    if (n >= 4) {
        h = rotl(h ^ (std::uint64_t{read32(p)} * P1), 23) * P2 + P3;
        p += 4;
        n -= 4;
    }
    for (; n > 0; ++p, --n)
        h = rotl(h ^ (*p * P5), 11) * P1;
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;

    static constexpr char digits[] = "0123456789abcdef";
    std::string text = std::to_string(length_) + ":";
    // From the highest four bits down, leading zeros kept, so there are always 16 digits.
    for (int shift = 60; shift >= 0; shift -= 4)
        text += digits[(h >> shift) & 0xF];
    return text;
}

std::string HashOf(std::string_view bytes) {
    FileHash hash;
    hash.add(bytes);
    return hash.text();
}

}  // namespace talviron::exporter
