#include "cli/Report.h"

#include "export/texts/ChangeTexts.h"
#include "text/PathText.h"

#include <string>

namespace talviron::cli {

using exporter::WriteMode;

namespace {

std::string pupils(size_t n) {
    return std::to_string(n) + (n == 1 ? " pupil" : " pupils");
}

std::string findings(size_t n) {
    return std::to_string(n) + (n == 1 ? " finding" : " findings");
}

}  // namespace

WriteMode writeMode(bool check, bool strict) {
    if (check)
        return WriteMode::CheckOnly;
    if (strict)
        return WriteMode::OnlyWhenClean;
    return WriteMode::UnlessEmpty;
}

void printFindings(std::ostream& err, const std::vector<exporter::Finding>& findings) {
    // A large school with a gap in its data can bring tens of thousands of
    // findings; std::cerr writes through at once, so they go out in large
    // pieces rather than two writes a line.
    std::string lines;
    for (const exporter::Finding& finding : findings) {
        lines += finding.text;
        lines += '\n';
        if (lines.size() >= 64 * 1024) {
            err << lines;
            lines.clear();
        }
    }
    // The count of each kind last, where a log's reader looks first.
    for (const exporter::KindCount& count : exporter::CountByKind(findings))
        lines += "Разом: " + exporter::KindCountText(count) + "\n";
    err << lines;
}

void printChanges(std::ostream& err, const exporter::PreviousComparison& comparison, bool everyChange) {
    using Outcome = exporter::PreviousComparison::Outcome;
    if (comparison.outcome == Outcome::NotComparable) {
        err << exporter::NotComparableDetail(comparison.why) << "\n";
        return;
    }
    if (comparison.outcome != Outcome::Compared)
        return;
    // The same words as the window's, beside the findings in the same
    // language; the headline last, where a log's reader looks first.
    std::string text = everyChange && comparison.changes.any() ? exporter::ChangesText(comparison.changes) + "\n"
                                                                : std::string();
    text += exporter::ChangesHeadline(comparison.changes);
    err << text << "\n";
}

void printRecordNotWritten(std::ostream& err, const exporter::ExportResult& result) {
    if (result.recordNotWritten)
        err << exporter::RecordNotWrittenText(pathtext::toUtf8(*result.recordNotWritten)) << "\n";
}

int report(const exporter::ExportResult& result, WriteMode mode, std::ostream& out, std::ostream& err,
           bool everyChange) {
    out << "Semester: " << result.semester << "\n";
    for (const auto& [key, count] : result.classes)
        out << "Class " << key << ": " << pupils(count) << "\n";
    if (result.leftOut > 0)
        out << "Left out: " << pupils(result.leftOut) << " without a class name\n";
    // As an export that failed there says it; the check's status stays the findings'.
    if (result.unwritable)
        err << "Cannot write \"" << pathtext::toUtf8(result.unwritable->file)
            << "\": " << result.unwritable->why << "\n";
    printFindings(err, result.findings);
    printChanges(err, result.comparison, everyChange);
    printRecordNotWritten(err, result);
    if (!result.file.empty()) {
        // UTF-8 whatever the system's code page, as every other line.
        out << "Written: " << pathtext::toUtf8(result.file) << " (" << pupils(result.pupilsWritten)
            << ")\n";
        return mode == WriteMode::UnlessEmpty || result.findings.empty() ? Ok : Findings;
    }
    switch (mode) {
    case WriteMode::CheckOnly:
        out << "Checked: " << findings(result.findings.size()) << ", no file written\n";
        return result.findings.empty() ? Ok : Findings;
    case WriteMode::UnlessEmpty:
        out << "Not written: no pupils; the previous file is as it was\n";
        return Findings;
    default:
        out << "Not written: " << findings(result.findings.size()) << "\n";
        return Findings;
    }
}

}  // namespace talviron::cli
