#pragma once

// Who the pupils of a written export file are. The file holds names only,
// so the export keeps, for each file it writes, a small record outside the
// folder the file is uploaded from: the file's hash and, in file order, each
// class's CLASS.ID_CLASS with its number of pupils and each pupil's
// CONTACTS.ID_C; nothing else. When the next export finds the file it is
// about to replace unchanged (same hash), the comparison knows every pupil
// by who they are; otherwise it goes by names.
//
// One record per export file (its full path picks the record's name), made
// anew by every export of that file. Records of files no export has written
// for RecordLifetime go when another record is written. A record that is
// missing, unreadable or describes another state of the file only means a
// comparison by names.

#include "export/document/Document.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talviron::exporter {

struct IdRecord {
    std::string fileHash;  // FileHash::text() of the file
    struct Class {
        std::optional<std::int64_t> id;
        size_t pupils = 0;
    };
    std::vector<Class> classes;
    std::vector<std::int64_t> pupils;
};

inline constexpr std::chrono::hours RecordLifetime{24 * 400};

// Where the record of the export file `target` lives in `folder`.
std::filesystem::path RecordFile(const std::filesystem::path& folder, const std::filesystem::path& target);

IdRecord RecordOf(const Document& document, std::string fileHash);

// Nothing for a record that is missing, unreadable or not one.
std::optional<IdRecord> ReadRecord(const std::filesystem::path& file);

// Replaces the record as a whole; false when it could not (the comparison
// then goes by names next time). Never throws.
bool WriteRecord(const std::filesystem::path& folder, const std::filesystem::path& target, const Document& document,
                 const std::string& fileHash);

// The ids of a record onto the document read from the file it describes;
// false when they do not fit it.
bool ApplyRecord(IdRecord record, Document& document);

}  // namespace talviron::exporter
