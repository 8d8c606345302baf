/*
 * Holds the JSON output of the export to what nlohmann::json writes for the same data, byte for
 * byte. The checks go from small to large: the escaping of single texts, the replacement of
 * invalid UTF-8, then a whole document written from a roster through Document and WriteDocument.
 * JsonWriter hands its output in pieces to a callback that collects them, and it must be flushed
 * before the collected text is compared. Small buffers are used to move the piece boundaries
 * through the text.
 */
#include "export/document/DocumentWriter.h"
#include "export/roster/Grouping.h"
#include "export/document/JsonWriter.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace talviron::exporter {
namespace {

using Json = nlohmann::ordered_json;

std::string escaped(std::string_view text) {
    std::string out(text.size() * 6, '\0');
    out.resize(static_cast<size_t>(escapeJsonText(text, out.data()) - out.data()));
    return out;
}

// What the export wrote when it built a JSON tree and dumped it.
std::string dumped(const std::string& text) {
    // An indent of -1 gives compact output, false keeps non-ASCII characters unescaped, and the
    // replace handler puts U+FFFD for invalid bytes where the default would throw. The result
    // includes the surrounding quotes.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The expected json is the escaped text without its surrounding quotes, since escapeJsonText does
// not write them.
struct EscapeCase {
    const char* name;
    std::string text;
    std::string json;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class Escaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, WritesTheCaseAsNlohmannJsonDoes) {
    EXPECT_EQ(escaped(GetParam().text), GetParam().json);
    // Checks the expectation in the table against the library too, so a mistyped case fails
    // instead of fixing a wrong format.
    EXPECT_EQ("\"" + GetParam().json + "\"", dumped(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Escaping,
    ::testing::Values(EscapeCase{"empty", "", ""}, EscapeCase{"plain", "Bondar 11-A", "Bondar 11-A"},
                      EscapeCase{"quote", "Ко\"валь", "Ко\\\"валь"}, EscapeCase{"backslash", "a\\b", "a\\\\b"},
                      EscapeCase{"backspace", "\b", "\\b"}, EscapeCase{"tab", "\t", "\\t"},
                      EscapeCase{"line feed", "\n", "\\n"}, EscapeCase{"form feed", "\f", "\\f"},
                      EscapeCase{"return", "\r", "\\r"}, EscapeCase{"NUL", std::string(1, '\0'), "\\u0000"},
                      EscapeCase{"other controls in lower-case hex", "\x01\x0b\x1a\x1f", "\\u0001\\u000b\\u001a\\u001f"},
                      EscapeCase{"DEL as it is", "\x7f", "\x7f"}, EscapeCase{"slash as it is", "/", "/"},
                      EscapeCase{"Cyrillic and apostrophe as they are", "Кар’яка Ґ Є І Ї", "Кар’яка Ґ Є І Ї"},
                      EscapeCase{"line and paragraph separators as they are", "\xE2\x80\xA8\xE2\x80\xA9",
                                 "\xE2\x80\xA8\xE2\x80\xA9"},
                      EscapeCase{"four-byte character as it is", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                      EscapeCase{"escapes next to each other and at both ends", "\"\\\n\"", "\\\"\\\\\\n\\\""}));

// The utf8 member is the text after replacement but before escaping, so a quote in it is still a
// bare quote.
struct InvalidCase {
    const char* name;
    std::string bytes;
    std::string utf8;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class InvalidUtf8 : public ::testing::TestWithParam<InvalidCase> {};

// Invalid bytes never reach the escaping; they become U+FFFD first, one for
// each piece nlohmann::json replaces.
TEST_P(InvalidUtf8, IsReplacedAsNlohmannJsonDoes) {
    EXPECT_EQ(utf8::replaceInvalid(GetParam().bytes), GetParam().utf8);
    std::string written;
    JsonWriter out([&](std::string_view bytes) { written += bytes; });
    out.string(GetParam().bytes);
    out.flush();
    EXPECT_EQ(written, dumped(GetParam().bytes));
    // Ties the two steps together: the writer's output must equal replacement followed by
    // escaping, with quotes around it.
    EXPECT_EQ(written, "\"" + escaped(GetParam().utf8) + "\"");
}

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string R = "\xEF\xBF\xBD";
// The number of replacements depends on how far a sequence was valid. E2 80 is a proper beginning
// of a character, so cut short it gives one; 80 cannot follow E0, so E0 80 AF gives three. The
// literal "a\x80" "b" is split because b is a hex digit and would otherwise be read into the
// escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidUtf8,
    ::testing::Values(InvalidCase{"valid text unchanged", "Ї\xF0\x9F\x98\x80", "Ї\xF0\x9F\x98\x80"},
                      InvalidCase{"lone continuation byte", "a\x80" "b", "a" + R + "b"},
                      InvalidCase{"Windows-1251 bytes", "\xCF\xE5", R + R},
                      InvalidCase{"cut short at the end", "\xD0", R},
                      InvalidCase{"three-byte cut short at the end", "\xE2\x80", R},
                      InvalidCase{"cut short before ASCII", "\xE2\x80\"", R + "\""},
                      InvalidCase{"overlong", "\xC0\xAF", R + R},
                      InvalidCase{"overlong three bytes", "\xE0\x80\xAF", R + R + R},
                      InvalidCase{"surrogate", "\xED\xA0\x80", R + R + R},
                      InvalidCase{"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
                      InvalidCase{"never a lead byte", "\xF5\xFF", R + R},
                      InvalidCase{"good character after a broken one", "\xD0\xD0\x90", R + "\xD0\x90"}));

TEST(InvalidUtf8, RandomBytesComeOutAsNlohmannJsonWritesThem) {
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 random(20261215);
    // Mostly bytes that start or continue sequences, so that near misses are common.
    const std::string alphabet = "a\"\\\n\x01\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc2\xd0\xdf\xe0\xe2\xed\xef\xf0\xf4\xf5\xff";
    // Both bounds are inclusive, hence the size less one. Length 0 is drawn too, which covers the
    // empty text.
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(0, 12);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(length(random), ' ');
        for (char& c : bytes)
            c = alphabet[pick(random)];
        std::string written;
        // Five bytes is less than one six-byte escape, so the \x01 in the alphabet has to be split
        // or passed on in parts.
        JsonWriter out([&](std::string_view piece) { written += piece; }, 5);
        out.string(bytes);
        out.flush();
        ASSERT_EQ(written, dumped(bytes)) << ::testing::PrintToString(bytes);
    }
}

// The reference: the document built as a nlohmann::json tree and dumped in
// one piece.
std::string documentOfTheTree(const StudentTable& table, const Grouping& grouping, const std::string& seriya,
                              bool numberingOn, std::int32_t firstRegNumber) {
    Json grades = Json::object();
    grades["1"] = "";
    grades["2"] = "";
    // Wider than the first number, so counting on past the largest 32-bit value does not overflow.
    std::int64_t next = firstRegNumber;
    Json document = Json::object();
    for (const ClassGroup& group : grouping.classes) {
        Json pupils = Json::object();
        // Positions start again at 1 in each class, while next runs on through all classes in
        // their order.
        size_t position = 0;
        for (size_t row : group.rows) {
            const StudentRow student = table[row];
            Json pupil = Json::object();
            pupil["prizv"] = student.Fam;
            pupil["uname"] = student.Name;
            pupil["pobat"] = student.Otch;
            pupil["sex"] = student.Sex;
            pupil["rnum"] = numberingOn ? std::to_string(next++) : std::string();
            pupil["m"] = "1";
            pupil["gr"] = grades;
            pupil["seriya"] = seriya;
            // Appends straight to the vector under ordered_json and skips the search for an equal
            // key that operator[] makes. That is correct only because positions, like the class
            // keys below, do not repeat.
            pupils.get_ref<Json::object_t&>().emplace_back(std::to_string(++position), std::move(pupil));
        }
        document.get_ref<Json::object_t&>().emplace_back(group.key, std::move(pupils));
    }
    return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

TEST(ExportDocument, ADocumentManyTimesTheBufferComesOutAsWithAnyOtherBuffer) {
    // Escapes, Cyrillic, a name longer than the small buffers, empty
    // surnames and patronymics (an empty text on a full buffer still needs
    // room for its quotes), classes interleaved and pupils without a class.
    StudentTable table;
    // The 40 control characters at the end grow to 240 bytes of escapes, and the quote, backslash
    // and tab add escapes among plain text.
    const std::string longName = "Довге\"прізвище\\" + std::string(300, 'x') + "\t" + std::string(40, '\x01');
    for (int i = 0; i < 4000; ++i) {
        const std::string n = std::to_string(i);
        // The remainders by 7 and by 2 combine to 14 classes, and the odd rows put quotes into the
        // class key, which is itself written as a JSON key.
        table.push_back(StudentRow{i % 97 == 0 ? longName : i % 11 == 0 ? "" : "Прізвище-" + n,
                                   i % 5 ? "Ім’я" : "Ім\"я\n", i % 13 == 0 ? "" : "Олександрівна", i % 3 ? "1" : "2",
                                   i % 41 == 0 ? "" : "11-" + std::to_string(i % 7) + (i % 2 ? "\"А\"" : "Б")});
    }
    const Grouping grouping = GroupClasses(table);
    const std::string seriya = "AB \"12\"\\";

    const Document document = Document::fromRoster(table, grouping, {seriya, 1000});
    std::string whole;
    size_t largestPiece = 0;
    {
        JsonWriter out([&](std::string_view piece) {
            whole += piece;
            largestPiece = std::max(largestPiece, piece.size());
        });
        WriteDocument(out, document);
        out.flush();
    }
    const std::int32_t first = document.firstNumberAfter();
    // Guards the test itself: with a smaller document the buffer might never fill, and the
    // comparison would prove nothing about the piece boundaries.
    ASSERT_GT(whole.size(), 2 * JsonWriter::DefaultCapacity) << "the document must not fit the buffer";
    EXPECT_LE(largestPiece, JsonWriter::DefaultCapacity);
    // Rows 0, 41, 82 and on to 3977 have no class; these 98 take no number, so 3902 pupils get
    // 1000 to 4901 and the next free number is 4902.
    EXPECT_EQ(first, 1000 + 4000 - 98) << "every pupil with a class numbered once";
    EXPECT_EQ(whole, documentOfTheTree(table, grouping, seriya, true, 1000));

    // The sizes 5, 6 and 7 lie just below, at and just above the longest escape; 1 forces a piece
    // for each byte.
    for (size_t capacity : {1, 5, 6, 7, 64, 4099}) {
        SCOPED_TRACE("buffer of " + std::to_string(capacity));
        std::string small;
        JsonWriter out([&](std::string_view piece) {
            // A failed ASSERT leaves only the lambda, so the piece is not appended and the
            // comparison below fails as well.
            ASSERT_LE(piece.size(), capacity);
            small += piece;
        }, capacity);
        WriteDocument(out, document);
        out.flush();
        // Compared as a bool so that a mismatch does not print both large documents.
        EXPECT_TRUE(small == whole) << "the documents differ";
    }
}

}  // namespace
}  // namespace talviron::exporter
