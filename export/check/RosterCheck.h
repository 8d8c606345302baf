#pragma once

// The roster check: what in the pupils of one export would come out wrong on
// a certificate. The certificate service prints straight from the export
// file, on forms that cannot be reprinted cheaply, so a Latin "i" in a
// Cyrillic surname or a pupil in two classes must be named before the file
// goes. The check only reports: the file is the same with or without it.

#include "export/document/Document.h"
#include "export/roster/RosterQuery.h"
#include "export/roster/StudentTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talviron::exporter {

enum class FindingKind {
    NoPupils,          // the file would hold no pupil at all
    NoSeries,          // the series of the certificate supplement is empty
    DamagedSeries,     // the series holds bytes that are not UTF-8, or characters that do not print
    LookalikeClasses,  // two class keys a person reads as one
    MixedScripts,      // Latin and Cyrillic letters in one word
    ListedAgain,       // the same ID_C once more
    NoClassName,       // left out of the file: the class has no name
    EmptyName,         // surname or first name empty or only blanks
    StrayBlanks,       // a blank at either end, or two in a row
    ControlCharacter,  // tab, line break, NUL, or an invisible format character
    SexNotRecorded,    // NULL or 0, written as 2
    UnknownSexCode,    // a code other than 1 or 2
};

struct Finding {
    FindingKind kind;
    std::optional<size_t> row;  // the table row it is about; none for the export as a whole
    std::string text;           // one line of Ukrainian for the user, never a line break in it
};

// The check reads the pupils of an export's document as the roster
// statement gave them (Document::students()), those the file leaves out
// included. Findings about the export as a whole come first (no pupils, the
// series); then, in table order, whatever each row brings: findings about a class at
// the first row of that class, then those about the pupil. The grade, the
// semester and `noPupils` only go into the text of the no-pupils finding.
// `noSeriesMeant`: the series was given empty on purpose (the school uses
// none), so an empty one is no finding; a damaged one still is.
std::vector<Finding> CheckRoster(const Document& document, std::string_view gradeText, std::int32_t semester,
                                 std::string_view seriya, const SemesterCounts* noPupils = nullptr,
                                 bool noSeriesMeant = false);

// What a kind of finding is called where findings are grouped or counted.
const char* FindingKindTitle(FindingKind kind);

struct KindCount {
    FindingKind kind;
    size_t count;
};
// The kinds present, in the order of FindingKind, each with its count.
std::vector<KindCount> CountByKind(const std::vector<Finding>& findings);
// "Стать не вказано — 57": one kind and its count, in one line.
std::string KindCountText(const KindCount& count);

}  // namespace talviron::exporter
