#include "export/compare/IdRecord.h"

#include "export/file/FileBackend.h"
#include "export/document/FileHash.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace talviron::exporter {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Heading = "TALVIRON pupil ids 1";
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

fs::path RecordFile(const fs::path& folder, const fs::path& target) {
    std::error_code error;
    fs::path full = fs::weakly_canonical(fs::absolute(target, error), error);
    if (full.empty())
        full = target;
    std::string name = backend::utf8FromPath(full.lexically_normal());
#ifdef _WIN32
    // One file under any spelling Windows takes for it.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
#endif
    const std::string hash = HashOf(name);
    return folder / (hash.substr(hash.find(':') + 1) + ".ids");
}

IdRecord RecordOf(const Document& document, std::string fileHash) {
    IdRecord record;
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

// Writes the record through `lines` (which hands out the lines after the
// heading, the file's hash first) into a new file put in place of the old.
template <class Lines>
bool writeRecord(const fs::path& folder, const fs::path& target, Lines&& lines) {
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
        // Records of files no export has written for long describe a past
        // school year: they go.
        const auto now = fs::file_time_type::clock::now();
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->path().extension() != ".ids" || it->path() == file)
                continue;
            std::error_code ignored;
            const auto written = fs::last_write_time(it->path(), ignored);
            if (!ignored && now - written > RecordLifetime)
                fs::remove(it->path(), ignored);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void classLine(std::ostream& out, const std::optional<std::int64_t>& id, size_t pupils) {
    out << "class " << (id ? std::to_string(*id) : std::string("-")) << ' ' << pupils << '\n';
}

}  // namespace

bool WriteRecord(const fs::path& folder, const fs::path& target, const Document& document,
                 const std::string& fileHash) {
    return writeRecord(folder, target, [&](std::ostream& out) {
        out << "file " << fileHash << '\n';
        // A document written from the roster has its classes' pupils
        // together, in class order.
        for (std::uint32_t c = 0; c < document.classCount(); ++c) {
            classLine(out, document.classId(c), document.classSize(c));
            const size_t first = document.classStart(c);
            for (size_t i = first; i < first + document.classSize(c); ++i)
                out << document.pupilId(i).value_or(0) << '\n';
        }
    });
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
