#include "export/document/DocumentReader.h"

#include "export/document/FileHash.h"
#include "export/document/Format.h"

#include "failure/Failure.h"

#include "text/CodePage.h"
#include "text/Utf8.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

namespace talviron::exporter {

namespace fs = std::filesystem;

namespace {

// Where the text stops being what we read: thrown inside the reader only.
struct Stop {
    NotComparableReason reason;
    std::uint64_t at;
};
struct Abandoned {};
struct ReadFailed {};

// The text in pieces: the whole of it at once, or a file a buffer at a time,
// so a previous file of 30 MB never needs 30 MB.
class Source {
public:
    explicit Source(std::string_view text) : p_(text.data()), end_(text.data() + text.size()), start_(p_) {
        hash_.add(text);
    }
    Source(std::istream& in, const std::function<bool()>& abandoned)
        : in_(&in), abandoned_(&abandoned), buffer_(new char[BufferSize]) {
        p_ = end_ = start_ = buffer_.get();
    }

    // The next byte, or -1 at the end.
    int peek() {
        if (p_ == end_ && !refill())
            return -1;
        return static_cast<unsigned char>(*p_);
    }
    int get() {
        const int c = peek();
        if (c >= 0)
            ++p_;
        return c;
    }
    std::uint64_t offset() const { return before_ + static_cast<std::uint64_t>(p_ - start_); }

    // The bytes at hand, without reading more; take() consumes some.
    const char* here() const { return p_; }
    const char* end() const { return end_; }
    void take(const char* to) { p_ = to; }

    bool refill() {
        if (in_ == nullptr)
            return false;
        if (*abandoned_ && (*abandoned_)())
            throw Abandoned();
        before_ += static_cast<std::uint64_t>(end_ - start_);
        in_->read(buffer_.get(), BufferSize);
        const auto got = static_cast<size_t>(in_->gcount());
        if (got == 0 && in_->bad())
            throw ReadFailed();
        // Counted as read, not as the file's size said when it was opened:
        // a file that grows meanwhile is cut off here.
        if (before_ + got > LargestPreviousFile)
            throw Stop{NotComparableReason::TooLarge, before_};
        hash_.add(std::string_view(buffer_.get(), got));
        p_ = start_ = buffer_.get();
        end_ = p_ + got;
        return got > 0;
    }

private:
    static constexpr size_t BufferSize = 256 * 1024;
    std::istream* in_ = nullptr;
    const std::function<bool()>* abandoned_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    const char* start_ = nullptr;  // of the piece at hand
    std::uint64_t before_ = 0;     // bytes in the pieces before it
    FileHash hash_;

public:
    // Of every byte read; the whole file's once the end is reached.
    std::string hash() const { return hash_.text(); }
};

// Bytes a string copies as they are, in one run: all but the quote, the
// backslash and the control characters JSON forbids.
constexpr std::array<bool, 256> plain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 256; ++c)
        t[c] = c != '"' && c != '\\';
    return t;
}();

// The end of the run of plain bytes from `p`.
const char* plainRun(const char* p, const char* end) {
    while (p < end && plain[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

// The document's own shape: an object of classes, each an object of pupils,
// each an object whose name members are strings. Member order, spacing and
// members of its own are the file's business; anything else in JSON is
// "not an export", anything that is not JSON "not JSON". A file of 50,000
// pupils is read on every export, so what is only looked at (member names,
// values skipped) is seen where it lies, never copied.
class Reader {
public:
    // `size`, when known, lets the pupils be laid out without moving them:
    // a pupil takes well over 64 bytes of the file, its texts less than half.
    Reader(Source& in, std::uint64_t size) : in_(in) {
        if (size > 0)
            document_.reserve(static_cast<size_t>(std::min<std::uint64_t>(size / 150, LargestPreviousRoster)));
    }

    Document document() {
        // A file saved by Notepad may start with a byte-order mark.
        if (in_.peek() == 0xEF)
            for (const char bom : {'\xEF', '\xBB', '\xBF'})
                expect(bom);
        space();
        if (in_.peek() < 0)
            stop(in_.offset() == 0 ? NotComparableReason::Empty : NotComparableReason::NotJson);
        if (in_.peek() != '{')
            notThisShape();
        std::uint32_t classNumber = 0;
        members([&](std::string_view key) { classNumber = document_.addClass(shown(key, scratch_[0])); },
                [&] {
                    if (in_.peek() != '{')
                        notThisShape();
                    members([](std::string_view) {},
                            [&] {
                                if (in_.peek() != '{')
                                    notThisShape();
                                pupil(classNumber, in_.offset());
                            });
                });
        space();
        if (in_.peek() >= 0)
            stop(NotComparableReason::NotJson);
        return std::move(document_);
    }

    bool windows1251() const { return windows1251_; }

private:
    [[noreturn]] void stop(NotComparableReason reason) { throw Stop{reason, in_.offset()}; }

    // A value of another shape than the document's: not an export when it is
    // JSON at all, as far as its first byte tells.
    [[noreturn]] void notThisShape() {
        const int c = in_.peek();
        const bool value = c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' ||
                           c == 'f' || c == 'n';
        stop(value ? NotComparableReason::NotAnExport : NotComparableReason::NotJson);
    }

    // Texts as the program's own: UTF-8 as the writer writes them, or, in a
    // file saved by an editor in the Windows code page of Ukrainian schools,
    // Windows-1251 (any byte is a character there, so nothing is lost).
    std::string_view shown(std::string_view text, std::string& scratch) {
        if (utf8::isValid(text))
            return text;
        // UTF-8 with a damaged byte or two spoils only those: more letters
        // of several bytes well formed than runs of bytes that are none.
        // Cyrillic in Windows-1251 seldom pairs into UTF-8 (В and і do).
        size_t formed = 0, damaged = 0;
        for (size_t i = 0; i < text.size();) {
            const utf8::Step step = utf8::next(text.substr(i));
            if (step.valid)
                formed += step.length > 1;
            else
                ++damaged;
            i += step.length;
        }
        if (formed > damaged) {
            scratch = utf8::replaceInvalid(text);
            return scratch;
        }
        windows1251_ = true;
        scratch.clear();
        windows1251Decoder().append(scratch, text);
        return scratch;
    }
    static const codepage::Decoder& windows1251Decoder() {
        static const codepage::Decoder decoder(1251);
        return decoder;
    }

    static bool blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The writer's files have no blanks at all: one look, seldom more.
    void space() {
        if (in_.here() == in_.end() || blank(static_cast<unsigned char>(*in_.here())))
            moreSpace();
    }
    [[gnu::noinline]] void moreSpace() {
        while (blank(in_.peek()))
            in_.get();
    }

    // Every stop names the byte that is wrong, so nothing is taken before
    // it is known to fit.
    void expect(char c) {
        if (in_.peek() != static_cast<unsigned char>(c))
            stop(NotComparableReason::NotJson);
        in_.get();
    }

    // An object whose opening brace is next: `key` sees each member's name
    // (good only until anything more is read), `value` reads its value.
    template <class Key, class Value>
    void members(Key&& key, Value&& value) {
        expect('{');
        space();
        if (in_.peek() == '}') {
            in_.get();
            return;
        }
        for (;;) {
            space();
            key(name());
            space();
            expect(':');
            space();
            value();
            space();
            const int c = in_.peek();
            if (c != '}' && c != ',')
                stop(NotComparableReason::NotJson);
            in_.get();
            if (c == '}')
                return;
        }
    }

    // A member name: where it lies when it is plain and whole at hand, as
    // the writer's always are; copied otherwise.
    std::string_view name() {
        if (in_.peek() == '"') {
            const char* const begin = in_.here() + 1;
            const char* const run = plainRun(begin, in_.end());
            if (run < in_.end() && *run == '"') {
                in_.take(run + 1);
                return std::string_view(begin, static_cast<size_t>(run - begin));
            }
        }
        string(key_);
        return key_;
    }

    // A pupil exactly as the writer writes one, its values without escapes,
    // whole in the bytes at hand: read in one pass over them. Anything else
    // (another order, blanks, an escape, the end of the buffer) leaves it
    // untouched for the general way, which reads what this one reads.
    bool writersPupil(std::uint32_t classNumber) {
        // What the writer puts before each value, and after the last.
        static const std::array<std::string, 7> before = [] {
            const auto member = [](std::string_view name) { return "\"" + std::string(name) + "\":\""; };
            return std::array<std::string, 7>{"{" + member(format::Surname),
                                              "\"," + member(format::FirstName),
                                              "\"," + member(format::Patronymic),
                                              "\"," + member(format::Sex),
                                              "\"," + member(format::RegistrationNumber),
                                              "\"," + std::string(format::FixedMembers) + "," + member(format::Series),
                                              "\"}"};
        }();
        const char* p = in_.here();
        const char* const end = in_.end();
        std::array<std::string_view, 6> values;
        for (size_t i = 0; i < before.size(); ++i) {
            const std::string_view literal = before[i];
            if (static_cast<size_t>(end - p) < literal.size() || std::memcmp(p, literal.data(), literal.size()) != 0)
                return false;
            p += literal.size();
            if (i == values.size())
                break;
            const char* const run = plainRun(p, end);
            if (run == end || *run != '"')
                return false;
            values[i] = std::string_view(p, static_cast<size_t>(run - p));
            p = run;
        }
        if (document_.size() >= LargestPreviousRoster)
            return false;  // the general way says why
        using F = format::Field;
        const auto field = [&values](F f) { return values[static_cast<size_t>(f)]; };
        document_.addPupil(classNumber, shown(field(F::Surname), scratch_[0]), shown(field(F::FirstName), scratch_[1]),
                           shown(field(F::Patronymic), scratch_[2]), shown(field(F::Sex), scratch_[3]),
                           shown(field(F::RegistrationNumber), scratch_[4]), shown(field(F::Series), scratch_[5]));
        in_.take(p);
        return true;
    }

    void pupil(std::uint32_t classNumber, std::uint64_t start) {
        if (writersPupil(classNumber))
            return;
        constexpr size_t fields = format::FieldNames.size();
        bool found[fields] = {};
        int k = -1;
        members([&](std::string_view key) { k = member(key); },
                [&] {
                    if (k < 0) {
                        skipValue(0);
                        return;
                    }
                    if (in_.peek() != '"')
                        notThisShape();
                    string(fields_[k]);
                    found[k] = true;
                });
        // Without its three names a pupil is no pupil of this document.
        for (int f = 0; f < format::RequiredFields; ++f)
            if (!found[f])
                throw Stop{NotComparableReason::NotAnExport, start};
        for (size_t f = format::RequiredFields; f < fields; ++f)
            if (!found[f])
                fields_[f].clear();
        if (document_.size() >= LargestPreviousRoster)
            throw Stop{NotComparableReason::TooLarge, start};
        using F = format::Field;
        const auto field = [this](F f) -> std::string& { return fields_[static_cast<int>(f)]; };
        document_.addPupil(classNumber, shown(field(F::Surname), scratch_[0]), shown(field(F::FirstName), scratch_[1]),
                           shown(field(F::Patronymic), scratch_[2]), shown(field(F::Sex), scratch_[3]),
                           shown(field(F::RegistrationNumber), scratch_[4]), shown(field(F::Series), scratch_[5]));
    }

    // Which member of the format `key` names; -1 for a member the
    // comparison does not read.
    static int member(std::string_view key) {
        for (size_t k = 0; k < format::FieldNames.size(); ++k)
            if (key == format::FieldNames[k])
                return static_cast<int>(k);
        return -1;
    }

    // A string value whose opening quote is next, escapes undone, into
    // `out`; or, without `out`, only passed over.
    void string(std::string& out) { text(&out); }
    void text(std::string* out) {
        if (out)
            out->clear();
        expect('"');
        for (;;) {
            const char* const end = in_.end();
            const char* const run = plainRun(in_.here(), end);
            if (out)
                out->append(in_.here(), static_cast<size_t>(run - in_.here()));
            in_.take(run);
            if (run == end) {
                if (in_.peek() < 0)
                    stop(NotComparableReason::NotJson);  // cut short
                continue;
            }
            const int c = in_.peek();
            if (c != '"' && c != '\\')
                stop(NotComparableReason::NotJson);  // a control character, as JSON forbids
            in_.get();
            if (c == '"')
                return;
            escape(out ? *out : skipped_);
        }
    }

    std::uint32_t hex4() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = in_.peek();
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                stop(NotComparableReason::NotJson);
            in_.get();
        }
        return value;
    }

    void escape(std::string& out) {
        const int c = in_.peek();
        if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't' || c == 'u')
            in_.get();
        switch (c) {
        case '"': out += '"'; return;
        case '\\': out += '\\'; return;
        case '/': out += '/'; return;
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'n': out += '\n'; return;
        case 'r': out += '\r'; return;
        case 't': out += '\t'; return;
        case 'u': break;
        default: stop(NotComparableReason::NotJson);
        }
        std::uint32_t cp = hex4();
        if (cp >= 0xD800 && cp <= 0xDBFF && in_.peek() == '\\') {
            // A pair of surrogates is one character; a half alone is none.
            in_.get();
            if (in_.peek() != 'u') {
                utf8::append(out, utf8::Replacement);
                escape(out);
                return;
            }
            in_.get();
            const std::uint32_t low = hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                return;
            }
            utf8::append(out, utf8::Replacement);
            cp = low;
        }
        utf8::append(out, cp >= 0xD800 && cp <= 0xDFFF ? utf8::Replacement : cp);
    }

    void literal(std::string_view word) {
        for (const char c : word)
            expect(c);
    }

    void number() {
        const auto digits = [this] {
            int n = 0;
            while (in_.peek() >= '0' && in_.peek() <= '9') {
                in_.get();
                ++n;
            }
            return n;
        };
        if (in_.peek() == '-')
            in_.get();
        if (in_.peek() == '0')
            in_.get();
        else if (digits() == 0)
            stop(NotComparableReason::NotJson);
        if (in_.peek() == '.') {
            in_.get();
            if (digits() == 0)
                stop(NotComparableReason::NotJson);
        }
        if (in_.peek() == 'e' || in_.peek() == 'E') {
            in_.get();
            if (in_.peek() == '+' || in_.peek() == '-')
                in_.get();
            if (digits() == 0)
                stop(NotComparableReason::NotJson);
        }
    }

    // A member of the pupil's own that the comparison does not look at ("m",
    // "gr"); nested no deeper than any document needs, so a hostile file
    // cannot exhaust the stack.
    void skipValue(int depth) {
        if (depth > 32)
            stop(NotComparableReason::NotAnExport);
        switch (in_.peek()) {
        case '{':
            members([](std::string_view) {}, [&] { skipValue(depth + 1); });
            return;
        case '[':
            in_.get();
            space();
            if (in_.peek() == ']') {
                in_.get();
                return;
            }
            for (;;) {
                space();
                skipValue(depth + 1);
                space();
                const int c = in_.peek();
                if (c != ']' && c != ',')
                    stop(NotComparableReason::NotJson);
                in_.get();
                if (c == ']')
                    return;
            }
        case '"': text(nullptr); return;
        case 't': literal("true"); return;
        case 'f': literal("false"); return;
        case 'n': literal("null"); return;
        default: number(); return;
        }
    }

    Source& in_;
    Document document_;
    bool windows1251_ = false;
    std::string key_, fields_[format::FieldNames.size()], scratch_[format::FieldNames.size()], skipped_;
};

PreviousFile parse(Source& source, std::uint64_t size) {
    PreviousFile previous;
    try {
        Reader reader(source, size);
        previous.document = reader.document();
        previous.windows1251 = reader.windows1251();
        previous.hash = source.hash();
        previous.state = PreviousFile::State::Read;
    } catch (const Stop& stop) {
        previous = {};
        previous.state = PreviousFile::State::NotComparable;
        previous.why = {stop.reason, stop.at, {}};
    } catch (const std::length_error&) {
        // More names than any roster has.
        previous = {};
        previous.state = PreviousFile::State::NotComparable;
        previous.why = {NotComparableReason::TooLarge, source.offset(), {}};
    } catch (const Error&) {
        // Sexes and series by the hundred: no export of pupils.
        previous = {};
        previous.state = PreviousFile::State::NotComparable;
        previous.why = {NotComparableReason::NotAnExport, source.offset(), {}};
    }
    return previous;
}

PreviousFile notComparable(NotComparableReason reason, std::string detail = {}) {
    PreviousFile previous;
    previous.state = PreviousFile::State::NotComparable;
    previous.why = {reason, 0, std::move(detail)};
    return previous;
}

}  // namespace

PreviousFile ParsePreviousFile(std::string_view text) {
    try {
        if (text.size() > LargestPreviousFile)
            return notComparable(NotComparableReason::TooLarge);
        Source source(text);
        return parse(source, text.size());
    } catch (const std::exception& e) {
        return notComparable(NotComparableReason::Failed, e.what());
    }
}

PreviousFile ReadPreviousFile(const fs::path& file, const std::function<bool()>& abandoned) {
    try {
        std::error_code error;
        const fs::file_status status = fs::status(file, error);
        if (status.type() == fs::file_type::not_found)
            return {};
        if (error)
            return notComparable(NotComparableReason::CannotOpen, error.message());
        // A pipe would hold the export until someone wrote to it.
        if (status.type() != fs::file_type::regular)
            return notComparable(NotComparableReason::NotAFile);
        const std::uintmax_t size = fs::file_size(file, error);
        if (error)
            return notComparable(NotComparableReason::CannotOpen, error.message());
        if (size > LargestPreviousFile)
            return notComparable(NotComparableReason::TooLarge);
        errno = 0;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            const int cause = errno;
            return notComparable(NotComparableReason::CannotOpen,
                                 cause != 0 ? std::generic_category().message(cause) : std::string());
        }
        Source source(in, abandoned);
        return parse(source, size);
    } catch (const ReadFailed&) {
        return notComparable(NotComparableReason::CannotOpen);
    } catch (const Abandoned&) {
        return notComparable(NotComparableReason::Failed, "abandoned");
    } catch (const std::exception& e) {
        return notComparable(NotComparableReason::Failed, e.what());
    }
}

}  // namespace talviron::exporter
