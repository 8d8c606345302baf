#include "text/TextStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talviron {
namespace {

constexpr TextStore::Limits Small{.firstBlock = 16, .largestBlock = 64, .bytes = 1000, .texts = 100};

TEST(TextStore, InternKeepsARepeatedTextOnceAndAddKeepsEachAsItComes) {
    TextStore store(Small);
    const std::uint32_t olena = store.intern("Олена");
    EXPECT_EQ(store.intern("Іван"), olena + 1);
    EXPECT_EQ(store.intern("Олена"), olena);
    const std::uint32_t first = store.add("Олена");
    const std::uint32_t second = store.add("Олена");
    EXPECT_NE(first, olena);
    EXPECT_NE(first, second);
    // A text only added is no interned one: interning it keeps it anew.
    const std::uint32_t added = store.add("Шевченко");
    const std::uint32_t interned = store.intern("Шевченко");
    EXPECT_NE(interned, added);
    EXPECT_EQ(store.intern("Шевченко"), interned);
    EXPECT_EQ(store.text(olena), "Олена");
    EXPECT_EQ(store.text(second), "Олена");
    EXPECT_EQ(store.intern(""), store.intern(""));
}

// Texts stay where they are while blocks are added and the look-up table
// grows, and one longer than any block gets a block of its own.
TEST(TextStore, TextsStayWhereTheyAre) {
    TextStore store({.firstBlock = 16, .largestBlock = 64, .bytes = 100000, .texts = 100000});
    std::vector<std::string_view> seen;
    std::vector<std::uint32_t> numbers;
    for (int i = 0; i < 3000; ++i) {
        const std::string text = "name-" + std::to_string(i % 1000) + (i == 7 ? std::string(200, 'x') : "");
        numbers.push_back(i % 2 ? store.intern(text) : store.add(text));
        seen.push_back(store.text(numbers.back()));
    }
    for (int i = 0; i < 3000; ++i) {
        const std::string text = "name-" + std::to_string(i % 1000) + (i == 7 ? std::string(200, 'x') : "");
        EXPECT_EQ(store.text(numbers[static_cast<size_t>(i)]), text) << i;
        EXPECT_EQ(store.text(numbers[static_cast<size_t>(i)]).data(), seen[static_cast<size_t>(i)].data()) << i;
        if (i % 2) {
            EXPECT_EQ(store.intern(text), numbers[static_cast<size_t>(i)]) << i;
        }
    }
}

// A limit is told by Full, the store left as it was, for its owner to say
// why in its own words.
TEST(TextStore, ALimitIsToldAndChangesNothing) {
    TextStore bytes({.firstBlock = 16, .largestBlock = 64, .bytes = 10, .texts = 100});
    EXPECT_EQ(bytes.add("123456"), 0u);
    EXPECT_EQ(bytes.intern("12345"), TextStore::Full);
    EXPECT_EQ(bytes.add("12345"), TextStore::Full);
    EXPECT_EQ(bytes.size(), 1u);
    EXPECT_EQ(bytes.intern("1234"), 1u);
    EXPECT_EQ(bytes.intern("1234"), 1u) << "one already kept is found, whatever the limits";

    TextStore count({.firstBlock = 16, .largestBlock = 64, .bytes = 1000, .texts = 2});
    EXPECT_EQ(count.intern("a"), 0u);
    EXPECT_EQ(count.add("b"), 1u);
    EXPECT_EQ(count.intern("c"), TextStore::Full);
    EXPECT_EQ(count.intern("a"), 0u);
    EXPECT_EQ(count.size(), 2u);
}

}  // namespace
}  // namespace talviron
