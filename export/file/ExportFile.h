#pragma once

#include "export/file/ExportTarget.h"
#include "export/file/FileBackend.h"

#include <cstddef>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

namespace talviron::exporter {

// The export file, replaced as a whole: create() makes a temporary file next
// to the target, append() fills it, commit() brings it to disk and renames it
// over the target. Until commit() succeeds the previous file of the grade
// stays exactly as it was; an export that fails leaves no temporary file
// behind. Nor does a killed one: on Linux the temporary file has no name
// until commit(), on Windows it is marked for deletion until then. A target
// that is a symbolic link to a plain file (or to nothing yet) is written
// through: the file it names (ExportTarget::place) is replaced, the link
// stays. A link to anything else is refused, and what it leads to stays as
// it was.
class ExportFile {
public:
    ExportFile();
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Throws EInOutError "Access denied" when the folder or the target refuses
    // us, before anything else of the export happens.
    void create(const ExportTarget& target);

    // Throws the EInOutError that create() would for what lies under the
    // name, creating nothing: anything but a plain file or nothing (a
    // folder, a device, a pipe, a socket), directly or behind a link, and a
    // file marked read-only. A check without a file asks it too.
    static void refuseUnusable(const ExportTarget& target);

    // Writes the bytes straight to the file, unbuffered: a caller that writes
    // many small pieces gathers them first. Throws EInOutError "Disk Full" on
    // a short write; the export is then lost (discard()).
    void append(const char* data, std::size_t size);
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }

    // Brings the written file to disk and closes it, not yet in place:
    // what commit() does first, for a caller with other work to wait on
    // meanwhile. A file finished but never committed is removed.
    void finish();

    // Brings the file to disk and puts it in place of the target. A stop
    // that comes before the rename keeps the previous file (Stopped);
    // once the rename has begun it is too late, and the file stands. A
    // target that another program holds open (Windows) is waited out for a
    // few seconds, then the export fails with a message that says so; a
    // stop ends that wait at once.
    void commit(std::stop_token stop = {});

    // The whole document in one go: append() and commit().
    void write(const std::string& document);

    // Removes the temporary file, if any.
    void discard() noexcept;

    // The name the export was asked for, link or not.
    const std::filesystem::path& target() const { return target_.name; }

private:
    void putInPlace(const std::stop_token& stop);

    ExportTarget target_;
    backend::NativeFilePtr open_;
    std::filesystem::path finished_;  // named, complete, not yet in place
};

}  // namespace talviron::exporter
