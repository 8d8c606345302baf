#pragma once

// Texts kept side by side in blocks that stay where they are (a growing
// block would for a moment need twice what it holds), each found by the
// number add() or intern() gave it. intern() keeps a text once and finds
// it again by its bytes, for texts that repeat (first names, patronymics,
// sex codes); add() keeps it as it comes, without a look-up, for texts
// that seldom do.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace talviron {

class TextStore {
public:
    struct Limits {
        size_t firstBlock;    // bytes of the first block
        size_t largestBlock;  // blocks double up to this size (a longer text gets a block of its own)
        size_t bytes;         // all texts together, at most
        size_t texts;         // texts, at most
    };
    // What add() and intern() give when the text would pass a limit: the
    // store is as it was, and the owner says why in its own words.
    static constexpr std::uint32_t Full = std::numeric_limits<std::uint32_t>::max();

    explicit TextStore(const Limits& limits) : limits_(limits) {}

    std::uint32_t add(std::string_view text);
    std::uint32_t intern(std::string_view text);
    std::string_view text(std::uint32_t number) const {
        const Span& s = spans_[number];
        return std::string_view(blocks_[s.block]).substr(s.offset, s.length);
    }
    // Numbers go from 0 to size() - 1.
    size_t size() const { return spans_.size(); }

private:
    struct Span {
        std::uint32_t block, offset, length;
    };
    void grow();

    Limits limits_;
    std::vector<std::string> blocks_;
    std::vector<Span> spans_;
    std::vector<std::uint32_t> slots_;  // of interned texts, open addressing: number + 1, 0 for empty
    size_t interned_ = 0;
    size_t bytes_ = 0;
};

}  // namespace talviron
