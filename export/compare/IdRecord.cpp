#include "export/compare/IdRecord.h"

#include "export/document/FileHash.h"

#include "text/PathText.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace talviron::exporter {

namespace fs = std::filesystem;

namespace {

// Version 1 knew no database: its records are no records now.
constexpr std::string_view Heading = "TALVIRON pupil ids 2";
constexpr std::string_view NoteHeading = "TALVIRON pupil ids not written";
// Far above the record of any roster: 200,000 pupils take 2 MB.
constexpr std::uintmax_t LargestRecord = 64ull * 1024 * 1024;

std::optional<std::int64_t> integer(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

fs::path RecordFile(const fs::path& folder, const ExportTarget& target) {
    std::string name = pathtext::toUtf8(target.full);
#ifdef _WIN32
    // One file under any spelling Windows takes for it.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
#endif
    const std::string hash = HashOf(name);
    return folder / (hash.substr(hash.find(':') + 1) + ".ids");
}

IdRecord RecordOf(const Document& document, std::string fileHash, std::string database) {
    IdRecord record;
    record.database = std::move(database);
    record.fileHash = std::move(fileHash);
    std::vector<size_t> sizes(document.classCount());
    record.pupils.reserve(document.size());
    for (size_t i = 0; i < document.size(); ++i) {
        ++sizes[document.classOf(i)];
        record.pupils.push_back(document.pupilId(i).value_or(0));
    }
    for (std::uint32_t c = 0; c < document.classCount(); ++c)
        record.classes.push_back({document.classId(c), sizes[c]});
    return record;
}

std::optional<IdRecord> ReadRecord(const fs::path& file) {
    try {
        std::error_code error;
        if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > LargestRecord || error)
            return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        std::string line;
        if (!std::getline(in, line) || line != Heading)
            return std::nullopt;
        IdRecord record;
        if (!std::getline(in, line) || line.rfind("database ", 0) != 0)
            return std::nullopt;
        record.database = line.substr(9);
        if (!std::getline(in, line) || line.rfind("file ", 0) != 0)
            return std::nullopt;
        record.fileHash = line.substr(5);
        size_t expected = 0;
        while (std::getline(in, line)) {
            if (line.rfind("class ", 0) == 0) {
                if (record.pupils.size() != expected)
                    return std::nullopt;
                const std::string_view rest = std::string_view(line).substr(6);
                const size_t blank = rest.find(' ');
                if (blank == std::string_view::npos)
                    return std::nullopt;
                const std::string_view id = rest.substr(0, blank);
                const auto count = integer(rest.substr(blank + 1));
                if (!count || *count < 0 || *count > static_cast<std::int64_t>(LargestRecord))
                    return std::nullopt;
                IdRecord::Class c{std::nullopt, static_cast<size_t>(*count)};
                if (id != "-") {
                    c.id = integer(id);
                    if (!c.id)
                        return std::nullopt;
                }
                record.classes.push_back(c);
                expected += c.pupils;
            } else {
                const auto id = integer(line);
                if (!id || record.classes.empty() || record.pupils.size() >= expected)
                    return std::nullopt;
                record.pupils.push_back(*id);
            }
        }
        if (in.bad() || record.pupils.size() != expected)
            return std::nullopt;
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

// What the head of a file in the record folder says: a record's database
// and file hash, or a note's file hash. Reads a few lines, never the whole.
struct Head {
    bool record = false, note = false;
    bool older = false;  // a record of an older version, which knew no database
    std::string fileHash;
};

Head headOf(const fs::path& file) {
    Head head;
    try {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        if (!std::getline(in, line))
            return head;
        if (line == "TALVIRON pupil ids 1") {
            head.older = true;
            return head;
        }
        if (line == Heading) {
            if (!std::getline(in, line) || line.rfind("database ", 0) != 0 || !std::getline(in, line) ||
                line.rfind("file ", 0) != 0)
                return head;
            head.record = true;
        } else if (line == NoteHeading) {
            if (!std::getline(in, line) || line.rfind("file ", 0) != 0)
                return head;
            head.note = true;
        } else {
            return head;
        }
        head.fileHash = line.substr(5);
    } catch (const std::exception&) {
        head = {};
    }
    return head;
}

// The notes of records not written: in the record folder, else in the
// system's temporary folder.
fs::path noteInFolder(const fs::path& folder, const ExportTarget& target) {
    fs::path note = RecordFile(folder, target);
    note.replace_extension(".unwritten");
    return note;
}

fs::path noteInTemporary(const fs::path& folder, const ExportTarget& target) {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error || temporary.empty())
        return {};
    // Named after the file alone: the record folder may be another by the
    // next export (the one that refused it, then one that works).
    return temporary / "TALVIRON-records" / RecordFile(folder, target).filename().replace_extension(".unwritten");
}

bool writeSmallFile(const fs::path& file, const std::string& text) {
    try {
        std::error_code error;
        fs::create_directories(file.parent_path(), error);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        return static_cast<bool>(out);
    } catch (const std::exception&) {
        return false;
    }
}

void removeNotes(const fs::path& folder, const ExportTarget& target) {
    std::error_code ignored;
    fs::remove(noteInFolder(folder, target), ignored);
    if (const fs::path note = noteInTemporary(folder, target); !note.empty())
        fs::remove(note, ignored);
}

// The record not written: a note of the file it should have described, so
// the next export says why it goes by names.
void leaveNote(const fs::path& folder, const ExportTarget& target, const std::string& fileHash) {
    const std::string text = std::string(NoteHeading) + "\nfile " + fileHash + "\n";
    if (writeSmallFile(noteInFolder(folder, target), text))
        return;
    if (const fs::path note = noteInTemporary(folder, target); !note.empty())
        writeSmallFile(note, text);
}

// Records of files no export has written for long describe a past school
// year: they go, and the oldest go past RecordsKept.
void prune(const fs::path& folder, const fs::path& kept) {
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    std::vector<std::pair<fs::file_time_type, fs::path>> records;
    size_t seen = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end && seen < 4 * RecordsKept;
         it.increment(error), ++seen) {
        const fs::path ext = it->path().extension();
        if ((ext != ".ids" && ext != ".unwritten") || it->path() == kept)
            continue;
        std::error_code ignored;
        const auto written = fs::last_write_time(it->path(), ignored);
        if (ignored)
            continue;
        if (now - written > RecordLifetime)
            fs::remove(it->path(), ignored);
        else if (ext == ".ids")
            records.emplace_back(written, it->path());
    }
    if (records.size() + 1 > RecordsKept) {
        std::sort(records.begin(), records.end());
        for (size_t i = 0; i + RecordsKept < records.size() + 1; ++i) {
            std::error_code ignored;
            fs::remove(records[i].second, ignored);
        }
    }
}

// Writes the record through `lines` (which hands out the lines after the
// heading) into a new file put in place of the old.
template <class Lines>
bool writeRecord(const fs::path& folder, const ExportTarget& target, Lines&& lines) {
    try {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            return false;
        const fs::path file = RecordFile(folder, target);
        fs::path temporary = file;
        temporary += ".new";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << Heading << '\n';
            lines(out);
            out.close();
            if (!out) {
                fs::remove(temporary, error);
                return false;
            }
        }
        fs::rename(temporary, file, error);
        if (error) {
            fs::remove(temporary, error);
            return false;
        }
        prune(folder, file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void classLine(std::ostream& out, const std::optional<std::int64_t>& id, size_t pupils) {
    out << "class " << (id ? std::to_string(*id) : std::string("-")) << ' ' << pupils << '\n';
}

}  // namespace

bool WriteRecord(const fs::path& folder, const ExportTarget& target, const Document& document,
                 const std::string& fileHash, const std::string& database) {
    const bool written = writeRecord(folder, target, [&](std::ostream& out) {
        // A line of its own: an identity holds no line break.
        out << "database " << database << '\n';
        out << "file " << fileHash << '\n';
        // A document written from the roster has its classes' pupils
        // together, in class order.
        // A line a pupil: made in a piece of its own and handed over in
        // large ones, not a stream insertion each.
        std::string lines;
        for (std::uint32_t c = 0; c < document.classCount(); ++c) {
            std::ostringstream classText;
            classLine(classText, document.classId(c), document.classSize(c));
            lines += classText.str();
            const size_t first = document.classStart(c);
            for (size_t i = first; i < first + document.classSize(c); ++i) {
                char digits[24];
                const auto made = std::to_chars(digits, digits + sizeof digits, document.pupilId(i).value_or(0));
                lines.append(digits, made.ptr);
                lines += '\n';
            }
            if (lines.size() >= 64 * 1024 || c + 1 == document.classCount()) {
                out << lines;
                lines.clear();
            }
        }
    });
    if (written) {
        removeNotes(folder, target);
    } else {
        // The record that stays describes the file before this export.
        leaveNote(folder, target, fileHash);
    }
    return written;
}

RecordSearch FindRecord(const fs::path& folder, const ExportTarget& target, const std::string& fileHash) {
    RecordSearch search;
    if (folder.empty())
        return search;
    const fs::path own = RecordFile(folder, target);
    std::error_code error;
    const bool ownThere = fs::exists(own, error);
    const Head ownHead = ownThere ? headOf(own) : Head{};
    if (ownHead.record && ownHead.fileHash == fileHash) {
        search.record = ReadRecord(own);
        search.found = search.record ? RecordSearch::Found::Describes : RecordSearch::Found::Unreadable;
        return search;
    }
    // Moved, renamed or carried elsewhere and back: its bytes name it.
    size_t seen = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end && seen < 4 * RecordsKept;
         it.increment(error), ++seen) {
        if (it->path().extension() != ".ids" || it->path() == own)
            continue;
        if (const Head head = headOf(it->path()); head.record && head.fileHash == fileHash) {
            if (auto record = ReadRecord(it->path())) {
                search.record = std::move(record);
                search.found = RecordSearch::Found::Describes;
                return search;
            }
        }
    }
    for (const fs::path& note : {noteInFolder(folder, target), noteInTemporary(folder, target)}) {
        if (note.empty() || !fs::exists(note, error))
            continue;
        if (const Head head = headOf(note); head.note && head.fileHash == fileHash) {
            search.found = RecordSearch::Found::NotWritten;
            return search;
        }
    }
    if (ownThere && !ownHead.older)
        search.found = ownHead.record ? RecordSearch::Found::Stale : RecordSearch::Found::Unreadable;
    return search;
}

bool ApplyRecord(IdRecord record, Document& document) {
    if (record.classes.size() != document.classCount() || record.pupils.size() != document.size())
        return false;
    std::vector<size_t> sizes(document.classCount());
    for (size_t i = 0; i < document.size(); ++i)
        ++sizes[document.classOf(i)];
    std::vector<std::int64_t> classes;
    for (std::uint32_t c = 0; c < document.classCount(); ++c) {
        if (sizes[c] != record.classes[c].pupils)
            return false;
        classes.push_back(record.classes[c].id.value_or(0));
    }
    return document.takeIds(std::move(record.pupils), classes);
}

}  // namespace talviron::exporter
