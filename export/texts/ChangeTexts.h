#pragma once

// What the comparison with the previous file tells the secretary, in
// Ukrainian: the window and talviron-export show these same texts.

#include "export/compare/ExportChanges.h"
#include "export/document/DocumentReader.h"

#include <string>

namespace talviron::exporter {

// "Порівняно з попереднім файлом: +3, −1, перейшли до іншого класу: 2, змінено: 1",
// or that the previous file looks like another year's or grade's.
std::string ChangesHeadline(const ExportChanges& changes);

// Below the headline, short: the counts, how pupils were known, the
// classes. What the window shows at first when the previous file looks
// like another roster.
std::string ChangesSummary(const ExportChanges& changes);

// Below the headline, whole: the summary, then every change, one a line,
// under a heading for each kind that has any.
std::string ChangesText(const ExportChanges& changes);

// Why the pupils were known by names ("Учнів упізнано за іменами: …");
// nothing when by ids.
std::string KnownByText(ExportChanges::KnownBy knownBy);

// What an export says when the record of its file could not be written in
// `folder` (as the system spells it, UTF-8).
std::string RecordNotWrittenText(const std::string& folder);

// "Попередній файл не порівняно: …", in words a secretary reads.
std::string NotComparableText(const NotComparable& why);
// The same with what an engineer needs besides (the byte, the system's
// words), for talviron-export's log.
std::string NotComparableDetail(const NotComparable& why);

// "чоловіча", "жіноча", or the code as the file has it.
std::string SexText(const std::string& code);

}  // namespace talviron::exporter
