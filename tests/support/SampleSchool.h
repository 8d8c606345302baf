#pragma once

// The sample school that tools/sample-school.sql describes, made the way a
// user makes it (tools/make-sample-db.sh) on the private server, and what
// the roster check finds in its grade 8. Needs TALVIRON_SOURCE_DIR.

#include "support/TestDatabase.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace talviron::testing {

inline std::filesystem::path sampleSchool(const std::string& name) {
    const auto path = scratchFolder() / (name + ".fdb");
    if (shell("'" TALVIRON_SOURCE_DIR "/tools/make-sample-db.sh' '" + path.string() + "'") != 0)
        throw std::runtime_error("tools/make-sample-db.sh failed for " + path.string());
    return path;
}

// Grade 8 exported without a series, in the order the check reports: the
// series first, then the rows as the roster statement sorts them (the class
// without a name first, Latin "8-A" before Cyrillic "8-А" before "8-Б").
inline std::vector<std::string> sampleGrade8Findings() {
    return {
        "Серію додатка до свідоцтва не вказано: у файлі вона порожня",
        "Ємець Ярина Олегівна, клас без назви: учня не включено до файлу",
        "Smіth John, клас 8A: прізвище «Smіth» змішує абетки: кирилична літера «і» серед латинських",
        "Класи «8A» і «8А» для людини однакові: різняться лише схожими літерами; латинські літери у «8A»: A",
        "Марта Петрівна, клас 8А: порожнє прізвище",
        "Коваль Анна  Марія Ігорівна�, клас 8А: прізвище « Коваль»: зайві пробіли (на початку)",
        "Коваль Анна  Марія Ігорівна�, клас 8А: ім’я «Анна  Марія»: зайві пробіли (два поспіль)",
        "Коваль Анна  Марія Ігорівна�, клас 8А: по батькові «Ігорівна�»: недрукований символ (табуляція)",
        "Левченко Андрійович, клас 8А: порожнє ім’я",
        "Шевчeнко Олена Іванівна, клас 8А: прізвище «Шевчeнко» змішує абетки: латинська літера «e» серед кириличних",
        "Клас 8Б(фiз-мат): назва класу «фiз» змішує абетки: латинська літера «i» серед кириличних",
        "Бондар Олег Петрович, клас 8Б(фiз-мат): стать не вказано, у файлі буде 2",
        "Гнатюк Іван Олегович, клас 8Б(фiз-мат): той самий учень (ID_C 303) уже є в списку, у класі 8А",
        "Савчук Ірина Іванівна, клас 8Б(фiз-мат): стать не вказано, у файлі буде 2",
        "Ткачук Тарас Романович, клас 8Б(фiз-мат): невідомий код статі 3 (має бути 1 або 2)",
    };
}

inline std::string lines(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts)
        out += t + "\n";
    return out;
}

}  // namespace talviron::testing
