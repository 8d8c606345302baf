#pragma once

// The export file an export is about to replace, read back for the
// comparison. Whatever lies under that name (a file of this program, one
// edited by hand, one cut short, something else altogether), reading it
// never stops the export: what is not a document of this format is only
// "not comparable".

#include "export/ExportedPupils.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <stop_token>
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
    NotComparable why;       // NotComparable
    ExportedPupils pupils;   // Read
};

// More than a roster of a million pupils: not the file of one grade.
inline constexpr std::uint64_t LargestPreviousFile = 256ull * 1024 * 1024;

// An export document as text; never throws for what the text holds.
PreviousFile ParsePreviousFile(std::string_view text);

// The file at `file` (links followed). `abandoned` is asked between pieces
// of the file; when it says so the reading ends early, with a result that
// nobody looks at.
PreviousFile ReadPreviousFile(const std::filesystem::path& file, const std::function<bool()>& abandoned = {});

// Reads the previous file on a thread of its own while the export reads the
// roster, so a large file costs the export no time of its own. take() must
// come before the new file replaces the old one: the reading has the file
// open until then, and on Windows an open file cannot be replaced. An
// export that ends early leaves the reading behind: the destructor tells it
// to stop and waits for it.
class PreviousFileReading {
public:
    PreviousFileReading(std::filesystem::path file, std::stop_token stop);
    ~PreviousFileReading();
    PreviousFileReading(const PreviousFileReading&) = delete;
    PreviousFileReading& operator=(const PreviousFileReading&) = delete;

    // Waits for the reading; once only.
    PreviousFile take();

private:
    bool abandoned() const;

    std::filesystem::path file_;
    std::stop_token stop_;
    std::atomic<bool> leaving_{false};
    std::future<PreviousFile> reading_;
};

}  // namespace talviron::exporter
