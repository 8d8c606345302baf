#pragma once

// The roster check: what in the pupils of one export would come out wrong on
// a certificate. The certificate service prints straight from the export
// file, on forms that cannot be reprinted cheaply, so a Latin "i" in a
// Cyrillic surname or a pupil in two classes must be named before the file
// goes. The check only reports: the file is the same with or without it.

#include "export/StudentTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talviron::exporter {

enum class FindingKind {
    NoPupils,          // the file would hold no pupil at all
    NoSeries,          // the series of the certificate supplement is empty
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

// Findings about the export as a whole come first (no pupils, no series);
// then, in table order, whatever each row brings: findings about a class at
// the first row of that class, then those about the pupil. The grade and the
// semester only go into the text of the no-pupils finding.
std::vector<Finding> CheckRoster(const StudentTable& table, std::string_view gradeText, std::int32_t semester,
                                 std::string_view seriya);

// The text of the window's one box: a heading with the number of findings,
// the first `shown` of them one a line, then how many more there are.
std::string FindingsMessage(const std::vector<Finding>& findings, size_t shown = 20);

}  // namespace talviron::exporter
