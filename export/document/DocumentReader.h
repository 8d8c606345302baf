#pragma once

// An export file read back into the document model, for the comparison with
// the next export. Whatever lies under that name (a file of this program,
// one edited by hand, one cut short, one saved as Windows-1251, something
// else altogether), reading it never stops the export: what is not a
// document of this format is only "not comparable".

#include "export/document/Document.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace talviron::exporter {

// Why a previous file was not compared.
enum class NotComparableReason {
    CannotOpen,    // the system refused to open or read it
    NotAFile,      // a folder, a pipe, a device
    TooLarge,      // larger than any export of one grade
    Empty,         // no bytes at all
    NotJson,       // not JSON text, or cut short
    NotAnExport,   // JSON, but not classes of pupils with their names
    Failed,        // the comparison itself ran out of memory or the like
};

struct NotComparable {
    NotComparableReason reason = NotComparableReason::NotJson;
    std::uint64_t at = 0;   // NotJson, NotAnExport: the byte where it stops being one
    std::string detail;     // CannotOpen, Failed: the system's words
};

struct PreviousFile {
    enum class State { Missing, NotComparable, Read };
    State state = State::Missing;
    NotComparable why;      // NotComparable
    Document document;      // Read
    std::string hash;       // Read: FileHash::text() of its bytes
    // Read: texts that were no UTF-8 were taken for Windows-1251, as a
    // file saved by an older editor would be.
    bool windows1251 = false;
};

// More than any export of one grade; counted in bytes actually read, so a
// file that grows while it is read is cut off all the same.
inline constexpr std::uint64_t LargestPreviousFile = 256ull * 1024 * 1024;
inline constexpr size_t LargestPreviousRoster = 1'000'000;

// An export document as text; never throws for what the text holds.
PreviousFile ParsePreviousFile(std::string_view text);

// The file at `file` (links followed). `abandoned` is asked between pieces
// of the file; when it says so the reading ends early, with a result that
// nobody looks at.
PreviousFile ReadPreviousFile(const std::filesystem::path& file, const std::function<bool()>& abandoned = {});

}  // namespace talviron::exporter
