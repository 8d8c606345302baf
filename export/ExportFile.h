#pragma once

#include <filesystem>
#include <string>

namespace talviron::exporter {

// The name of the export file of a grade: the grade followed by
// "students.json". The grade must make a plain file name on every system the
// tool runs on; otherwise this throws with a message that says so.
std::string ExportFileName(const std::string& gradeText);

// The export file, replaced as a whole: create() makes a temporary file next
// to the target, write() fills it, flushes it to disk and renames it over the
// target. Until write() succeeds the previous file of the grade stays exactly
// as it was; an export that fails leaves no temporary file behind.
class ExportFile {
public:
    ExportFile() = default;
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Throws EInOutError "Access denied" when the folder or the target refuses
    // us, before anything else of the export happens.
    void create(const std::filesystem::path& folder, const std::string& gradeText);
    // Throws EInOutError "Disk Full" on a short write.
    void write(const std::string& document);
    // Removes the temporary file, if any.
    void discard() noexcept;

    const std::filesystem::path& target() const { return target_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    void* handle_ = nullptr;  // FILE* or HANDLE, by platform
};

}  // namespace talviron::exporter
