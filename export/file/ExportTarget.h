#pragma once

#include <filesystem>

namespace talviron::exporter {

// The file an export writes, looked up once before anything is read, and
// handed as one value to the file, to the reading of the file it replaces
// and to the record of who its pupils are.
struct ExportTarget {
    // The grade's file in the folder, as asked for: what messages name.
    std::filesystem::path name;
    // The name with its symbolic links followed, as Qt's own safe-save does:
    // the file that is replaced and read back. A link stays a link, and
    // whatever else reads the file it names sees the new export; a link to a
    // missing file makes that file. A loop, or a chain longer than the
    // system would follow, is left to the system (place is the name then),
    // which refuses to open it: unlike Qt's safe-save, such a link is
    // reported, not replaced by a plain file.
    std::filesystem::path place;
    // The place as one spelling of it: absolute, every link and "." or ".."
    // of its folders resolved. The record of the file is kept under it.
    std::filesystem::path full;

    static ExportTarget resolve(std::filesystem::path name);
};

}  // namespace talviron::exporter
