#pragma once

// Who the pupils of a written export file are. The file holds names only,
// so the export keeps, for each file it writes, a small record outside the
// folder the file is uploaded from: which database the ids come from (the
// identity its server reports), the file's length and hash and, in file
// order, each class's CLASS.ID_CLASS with its number of pupils and each
// pupil's CONTACTS.ID_C; nothing else. When the next export finds the file
// it is about to replace as a record describes it (same length and hash),
// and exports from the same database, the comparison knows every pupil by
// who they are; otherwise it goes by names, and says why.
//
// One record per export file (its full path picks the record's name), made
// anew by every export of that file. A file whose folder was renamed or
// moved, or that went to a USB stick and back, finds its record by its
// bytes among the others. Records of files no export has written for
// RecordLifetime go when another record is written, and no more than
// RecordsKept stay.
//
// A record that could not be written leaves a note where it can (the record
// folder, else the system's temporary folder) with the hash of the file it
// should have described, so that the next export can tell the secretary
// why it goes by names.

#include "export/document/Document.h"
#include "export/file/ExportTarget.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talviron::exporter {

struct IdRecord {
    std::string database;  // Session::databaseIdentity() of the database read; empty: unknown
    std::string fileHash;  // FileHash::text() of the file
    struct Class {
        std::optional<std::int64_t> id;
        size_t pupils = 0;
    };
    std::vector<Class> classes;
    std::vector<std::int64_t> pupils;
};

inline constexpr std::chrono::hours RecordLifetime{24 * 400};
// Far more files than a school exports from one PC in a year; a folder
// filled otherwise is not read on end.
inline constexpr size_t RecordsKept = 1000;

// Where the record of the export file `target` lives in `folder`: named by
// the file's one spelling (ExportTarget::full).
std::filesystem::path RecordFile(const std::filesystem::path& folder, const ExportTarget& target);

IdRecord RecordOf(const Document& document, std::string fileHash, std::string database = {});

// Nothing for a record that is missing, unreadable or not one.
std::optional<IdRecord> ReadRecord(const std::filesystem::path& file);

// Replaces the record as a whole; false when it could not (the comparison
// then goes by names next time, and a note says why). Never throws.
bool WriteRecord(const std::filesystem::path& folder, const ExportTarget& target, const Document& document,
                 const std::string& fileHash, const std::string& database = {});

// The ids of a record onto the document read from the file it describes;
// false when they do not fit it (the pupils, or any class's count of them).
bool ApplyRecord(IdRecord record, Document& document);

// How the record of a previous file was found.
struct RecordSearch {
    enum class Found {
        None,         // no record of this file, and none of its bytes
        Unreadable,   // the file's own record is damaged or cut short
        Stale,        // the file's own record describes another state of it
        NotWritten,   // the last export of the file could not write its record
        Describes,    // a record describing the file as it is (`record`)
    };
    Found found = Found::None;
    std::optional<IdRecord> record;
};

// The record of the file at `target` whose bytes have `fileHash`: its own,
// else one of another path with those bytes.
RecordSearch FindRecord(const std::filesystem::path& folder, const ExportTarget& target,
                        const std::string& fileHash);

}  // namespace talviron::exporter
