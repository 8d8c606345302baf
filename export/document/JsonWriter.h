#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace talviron::exporter {

// Writes the JSON escape of valid UTF-8 text (without the surrounding quotes)
// to `to`, which must have room for 6 bytes per input byte, and returns the
// end of what it wrote. The cases are those of nlohmann::json's serializer
// (without ensure_ascii), so files match what that library writes:
//   "  \  → \" \\          backspace, tab, line feed, form feed, return → \b \t \n \f \r
//   other bytes below 0x20 → \u00xx (lower-case hex)
//   everything else, DEL, "/" and U+2028/U+2029 included, as it is.
// Invalid UTF-8 must not reach it: JsonWriter::string replaces it first, by
// the rule of text/Utf8.h (nlohmann::json's "replace" rule too).
char* escapeJsonText(std::string_view utf8, char* to);

// A JSON text written as it is produced: pieces go into a buffer of fixed
// size, which is handed to the sink whenever it fills up and on flush(). Only
// the buffer is held, however long the document.
class JsonWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    static constexpr size_t DefaultCapacity = 256 * 1024;

    explicit JsonWriter(Sink sink, size_t capacity = DefaultCapacity);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // Bytes that are already JSON: punctuation, member names, numbers.
    void raw(std::string_view json) {
        // A pupil's punctuation and member names, a few bytes a time.
        if (json.size() <= capacity_ - used_) {
            std::memcpy(buffer_.get() + used_, json.data(), json.size());
            used_ += json.size();
        } else {
            rawInPieces(json);
        }
    }
    // A string value or member name, in quotes and escaped.
    void string(std::string_view text);
    // The decimal digits of a number, without quotes.
    void decimal(std::int64_t value);
    // Hands everything buffered to the sink.
    void flush();

private:
    char* room(size_t bytes);  // flushes first when fewer than `bytes` are free
    void rawInPieces(std::string_view json);

    Sink sink_;
    size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
};

}  // namespace talviron::exporter
