/*
 * Appends texts to blocks and finds them again through spans_, where a text's index is its number.
 * intern() searches the hash table slots_ first and calls add() only for bytes not yet there. A
 * text given straight to add() never enters that table, so intern() does not find it.
 */
#include "text/TextStore.h"

#include <algorithm>
#include <functional>

namespace talviron {

void TextStore::grow() {
    std::vector<std::uint32_t> slots(slots_.empty() ? 256 : slots_.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (const std::uint32_t entry : slots_) {
        if (entry == 0)
            continue;
        size_t slot = std::hash<std::string_view>{}(text(entry - 1)) & mask;
        while (slots[slot] != 0)
            slot = (slot + 1) & mask;
        slots[slot] = entry;
    }
    slots_ = std::move(slots);
}

std::uint32_t TextStore::intern(std::string_view text) {
    // At least half the slots stay empty, so every probe ends at one. With 128 texts interned, the
    // next call doubles 256 slots to 512, a power of two as the mask needs.
    if (2 * (interned_ + 1) > slots_.size())
        grow();
    const size_t mask = slots_.size() - 1;
    size_t slot = std::hash<std::string_view>{}(text) & mask;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask)
        if (this->text(slots_[slot] - 1) == text)
            return slots_[slot] - 1;
    const std::uint32_t number = add(text);
    if (number != Full) {
        slots_[slot] = number + 1;
        ++interned_;
    }
    return number;
}

std::uint32_t TextStore::add(std::string_view text) {
    const size_t most = std::min<size_t>(limits_.texts, Full - 1);
    // Compares with the room left instead of adding sizes, which could overflow.
    if (text.size() > limits_.bytes - std::min(bytes_, limits_.bytes) || spans_.size() >= most ||
        text.size() > std::numeric_limits<std::uint32_t>::max())
        return Full;
    // A text goes only where reserved capacity holds it whole, so append() never reallocates a
    // block.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < text.size()) {
        const size_t last = blocks_.empty() ? 0 : blocks_.back().capacity();
        const size_t next = blocks_.empty() ? limits_.firstBlock : std::clamp(2 * last, limits_.firstBlock, limits_.largestBlock);
        blocks_.emplace_back().reserve(std::max(text.size(), next));
    }
    const auto number = static_cast<std::uint32_t>(spans_.size());
    spans_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(blocks_.back().size()),
                      static_cast<std::uint32_t>(text.size())});
    blocks_.back().append(text);
    bytes_ += text.size();
    return number;
}

}  // namespace talviron
