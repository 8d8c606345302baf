#pragma once

// The grade of an export, parsed once from what the user typed. From then on
// it is a value: the roster statement takes its number, the file name and
// the messages its text, and nothing checks it again. Pure rules, no file
// system and no database.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace talviron::exporter {

class Grade {
public:
    // A grade is a plain decimal number: the digits 0 to 9 and nothing else,
    // no leading zeros, at most nine digits. Anything else is refused
    // (EConvertError) before anything is read, with a message that names the
    // fault. The server would forgive blanks, a sign, leading zeros, a
    // decimal point and an exponent ("11 ", "+11", "011", "11.0", "1.1e1" all
    // select grade 11) while a file named after the text would be another
    // one than "11students.json"; and it answers any other text ("11-А",
    // "１１") with a raw conversion error.
    static Grade parse(std::string_view text);

    // "11", as typed.
    const std::string& text() const { return text_; }
    std::int32_t number() const { return number_; }
    // "11students.json": digits only make a plain file name on every system.
    std::string fileName() const { return text_ + "students.json"; }

    friend bool operator==(const Grade&, const Grade&) = default;

private:
    Grade(std::string text, std::int32_t number) : text_(std::move(text)), number_(number) {}

    std::string text_;
    std::int32_t number_;
};

// The text with control characters, and every byte of text that is not
// UTF-8, shown as \xNN, fit for a message in a C string and a UTF-8 window.
std::string PrintableText(std::string_view text);

}  // namespace talviron::exporter
