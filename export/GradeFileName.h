#pragma once

// Which grade texts may name an export file. Pure rules, no file system: the
// window and talviron-export check a grade with them before anything is read
// from the database or created on disk.

#include <string>

namespace talviron::exporter {

// The name of the export file of a grade: the grade followed by
// "students.json". The grade must make a plain file name on every system the
// tool runs on; otherwise this throws EInOutError with a message that says so.
std::string ExportFileName(const std::string& gradeText);

// A grade is a plain decimal number: the digits 0 to 9 and nothing else, no
// leading zeros, at most nine digits. Anything else is refused (EConvertError)
// before anything is read, with a message that names the fault. The server
// would forgive blanks, a sign, leading zeros, a decimal point and an
// exponent ("11 ", "+11", "011", "11.0", "1.1e1" all select grade 11) while
// the file takes the text as it is, writing "11 students.json" beside a stale
// real file; and it answers any other text ("11-А", "１１") with a raw
// conversion error. A grade that passes always makes a plain file name.
void CheckGradeText(const std::string& gradeText);

// The text with control characters, and every byte of text that is not
// UTF-8, shown as \xNN, fit for a message in a C string and a UTF-8 window.
std::string PrintableText(const std::string& text);

}  // namespace talviron::exporter
