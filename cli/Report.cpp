#include "cli/Report.h"

#include "export/FileBackend.h"

#include <string>

namespace talviron::cli {

using exporter::WriteMode;

namespace {

using exporter::NumberRun;
using exporter::PupilChange;

std::string pupils(size_t n) {
    return std::to_string(n) + (n == 1 ? " pupil" : " pupils");
}

std::string arrow(const std::string& before, const std::string& after) {
    return before + " \u2192 " + after;
}

std::string orNone(const std::string& value) {
    return value.empty() ? "(none)" : value;
}

std::string numbers(const std::string& first, const std::string& last) {
    return first == last ? first : first + " to " + last;
}

std::string details(const PupilChange& change) {
    std::string text;
    if (change.sex)
        text += "sex " + arrow(change.sex->first, change.sex->second);
    if (change.number)
        text += (text.empty() ? "" : ", ") + std::string("number ") +
                arrow(orNone(change.number->first), orNone(change.number->second));
    return text;
}

std::string whyNotComparable(const exporter::NotComparable& why) {
    using exporter::NotComparableReason;
    const std::string at = ", at byte " + std::to_string(why.at + 1);
    const std::string detail = why.detail.empty() ? "" : " (" + why.detail + ")";
    switch (why.reason) {
    case NotComparableReason::CannotOpen: return "cannot be read" + detail;
    case NotComparableReason::NotAFile: return "not a plain file";
    case NotComparableReason::TooLarge: return "too large for an export file";
    case NotComparableReason::Empty: return "empty";
    case NotComparableReason::NotJson: return "not JSON or cut short" + at;
    case NotComparableReason::NotAnExport: return "JSON, but not an export of pupils" + at;
    case NotComparableReason::Failed: return "the comparison failed" + detail;
    }
    return "unknown";
}

// Every change, one a line, each line saying what it is about first, so a
// log can be searched for "moved:" or "removed:".
std::string changeLines(const exporter::ExportChanges& changes) {
    std::string lines;
    const auto line = [&lines](const std::string& text) {
        lines += text;
        lines += '\n';
    };
    if (changes.pupilsBefore != changes.pupilsAfter)
        line("pupils: " + arrow(std::to_string(changes.pupilsBefore), std::to_string(changes.pupilsAfter)));
    for (const exporter::ClassCount& c : changes.classes) {
        if (c.before == 0 && c.after > 0)
            line("class added: " + c.key + ", " + pupils(c.after));
        else if (c.after == 0)
            line("class removed: " + c.key + ", had " + pupils(c.before));
    }
    for (const PupilChange& c : changes.pupils) {
        const std::string more = details(c);
        switch (c.kind) {
        case PupilChange::Kind::Added: line("added: " + c.who + ", class " + c.classKey); break;
        case PupilChange::Kind::Removed: line("removed: " + c.who + ", class " + c.classKey); break;
        case PupilChange::Kind::Moved:
            line("moved: " + c.who + ", class " + arrow(c.formerClass, c.classKey) + (more.empty() ? "" : "; " + more));
            break;
        case PupilChange::Kind::Renamed:
            line("changed: " + arrow(c.formerName, c.who) + ", class " + c.classKey + (more.empty() ? "" : ": " + more));
            break;
        case PupilChange::Kind::Changed: line("changed: " + c.who + ", class " + c.classKey + ": " + more); break;
        }
    }
    for (const exporter::SeriesChange& s : changes.series)
        line("changed: series " + arrow(orNone(s.before), orNone(s.after)) + ", " +
             (s.everyPupil ? "all " + pupils(s.pupils) : pupils(s.pupils)));
    for (const NumberRun& run : changes.numbers) {
        const std::string by = (run.by > 0 ? "+" : "") + std::to_string(run.by);
        switch (run.kind) {
        case NumberRun::Kind::MovedBy:
            if (run.toTheEnd)
                line("numbers from " + run.firstBefore + " on moved by " + by);
            else if (run.pupils == 1)
                line("number " + arrow(run.firstBefore, run.firstAfter) + ": " + run.who + ", class " + run.classKey);
            else
                line("numbers " + numbers(run.firstBefore, run.lastBefore) + " moved by " + by + " (now " +
                     numbers(run.firstAfter, run.lastAfter) + ")");
            break;
        case NumberRun::Kind::Appeared:
            line("numbers appeared: " + numbers(run.firstAfter, run.lastAfter) + ", " + pupils(run.pupils));
            break;
        case NumberRun::Kind::Gone:
            line("numbers gone: were " + numbers(run.firstBefore, run.lastBefore) + ", " + pupils(run.pupils));
            break;
        }
    }
    for (const exporter::ClassCount& c : changes.classes)
        if (c.before != c.after && c.before > 0 && c.after > 0)
            line("class " + c.key + ": " + arrow(std::to_string(c.before), std::to_string(c.after)) + " pupils");
    return lines;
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
        err << "Since the previous file: not comparable, " << whyNotComparable(comparison.why) << "\n";
        return;
    }
    if (comparison.outcome != Outcome::Compared)
        return;
    const exporter::ExportChanges& changes = comparison.changes;
    if (!changes.any()) {
        err << "Since the previous file: nothing changed\n";
        return;
    }
    std::string text = everyChange ? changeLines(changes) : std::string();
    text += "Since the previous file: " + std::to_string(changes.added) + " added, " + std::to_string(changes.removed) +
            " removed, " + std::to_string(changes.moved) + " moved, " + std::to_string(changes.changed) + " changed";
    if (const size_t added = changes.classesAdded(), removed = changes.classesRemoved(); added + removed > 0)
        text += "; classes " + std::to_string(added) + " added, " + std::to_string(removed) + " removed";
    err << text << "\n";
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
        err << "Cannot write \"" << exporter::backend::utf8FromPath(result.unwritable->file)
            << "\": " << result.unwritable->why << "\n";
    printFindings(err, result.findings);
    printChanges(err, result.comparison, everyChange);
    if (!result.file.empty()) {
        // UTF-8 whatever the system's code page, as every other line.
        out << "Written: " << exporter::backend::utf8FromPath(result.file) << " (" << pupils(result.pupilsWritten)
            << ")\n";
        return mode == WriteMode::UnlessEmpty || result.findings.empty() ? Ok : Findings;
    }
    switch (mode) {
    case WriteMode::CheckOnly:
        out << "Checked: " << result.findings.size() << " findings, no file written\n";
        return result.findings.empty() ? Ok : Findings;
    case WriteMode::UnlessEmpty:
        out << "Not written: no pupils; the previous file is as it was\n";
        return Findings;
    default:
        out << "Not written: " << result.findings.size() << " findings\n";
        return Findings;
    }
}

}  // namespace talviron::cli
