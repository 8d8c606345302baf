/*
 * Puts the result of comparing a new export with the previous file into Ukrainian text for the
 * user. ChangesHeadline() gives one sentence, ChangesSummary() a few lines on the totals and the
 * classes, and ChangesText() starts from that summary and appends the lists of pupils, series,
 * numbers and class sizes. The lists may hold fewer entries than the totals beside them, so the
 * longer texts compare the two and say how many more there are. When no comparison was possible,
 * NotComparableText() and NotComparableDetail() give the reason instead. Nothing is kept between
 * calls.
 */
#include "export/texts/ChangeTexts.h"

namespace talviron::exporter {

namespace {

// Past this many lines a list of number shifts says how many more there are.
constexpr size_t NumberLinesShown = 5;

std::string count(size_t n) {
    return std::to_string(n);
}

// The Ukrainian word for `n` things: "1 учень", "3 учні", "25 учнів".
const char* pluralUk(size_t n, const char* one, const char* few, const char* many) {
    // The last digit decides, except for the teens: 21 takes `one` and 22 `few`, but 11 to 14, and
    // likewise 111 to 114, take `many`, as does 0.
    const size_t last = n % 10, lastTwo = n % 100;
    return last == 1 && lastTwo != 11                                 ? one
           : last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? few
                                                                      : many;
}

std::string pupilsUk(size_t n) {
    return count(n) + " " + pluralUk(n, "учень", "учні", "учнів");
}

// "з 84 учнів" and the like: the genitive after "з".
std::string ofPupilsUk(size_t n) {
    // The genitive has only two forms here: 21 gives "21 учня", while 11 and 22 both give "учнів",
    // where pupilsUk(22) would say "22 учні".
    return count(n) + (n % 10 == 1 && n % 100 != 11 ? " учня" : " учнів");
}

// "на 1 менше", "на 14 більше".
std::string shiftUk(std::int64_t by) {
    // The word tells the direction, so the number is printed without its sign: -14 becomes "на 14
    // менше".
    return "на " + std::to_string(by < 0 ? -by : by) + (by < 0 ? " менше" : " більше");
}

// A range of one number is written as that number alone, "7" and not "7–7".
std::string range(const std::string& first, const std::string& last) {
    return first == last ? first : first + "\u2013" + last;
}

std::string arrow(const std::string& before, const std::string& after) {
    return before + " \u2192 " + after;
}

// Keeps an arrow from having a blank side. The caller passes the word because it must agree in
// gender with the thing missing.
std::string orNone(const std::string& value, const char* none) {
    return value.empty() ? std::string(none) : value;
}

// Ends every line with a newline, so whatever is appended next starts on a line of its own.
void line(std::string& text, const std::string& l) {
    text += l;
    text += '\n';
}

// What else changed about a pupil, after the pupil.
std::string details(const PupilChange& change) {
    // Stays empty when neither sex nor number changed; callers test for that to decide whether a
    // separator is due.
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (change.sex)
        add("стать: " + arrow(SexText(change.sex->first), SexText(change.sex->second)));
    if (change.number)
        add("реєстраційний номер " +
            arrow(orNone(change.number->first, "(немає)"), orNone(change.number->second, "(немає)")));
    return text;
}

// Begins with a space because it is appended straight to a finished line.
constexpr const char* GuessNote = " (можливо, це інший учень: зіставлено лише за схожістю імен)";

std::string numberRunText(const NumberRun& run) {
    switch (run.kind) {
    case NumberRun::Kind::MovedBy:
        // Tested before toTheEnd, so a single pupil is named even when the run reaches the end of
        // the list.
        if (run.pupils == 1)
            return arrow(run.firstBefore, run.firstAfter) + ": " + run.who + ", клас " + run.classKey;
        // No last number is given, only where the run started and starts now: from 15 to 14 with
        // 86 pupils reads "з 15 до кінця списку зменшилися на 1 (тепер з 14, 86 учнів)".
        if (run.toTheEnd)
            return "з " + run.firstBefore + " до кінця списку " + (run.by < 0 ? "зменшилися" : "збільшилися") +
                   " на " + std::to_string(run.by < 0 ? -run.by : run.by) + " (тепер з " + run.firstAfter + ", " +
                   pupilsUk(run.pupils) + ")";
        // A run inside the list shows both ranges: "15–20 → 14–19 (на 1 менше, 6 учнів)".
        return arrow(range(run.firstBefore, run.lastBefore), range(run.firstAfter, run.lastAfter)) + " (" +
               shiftUk(run.by) + ", " + pupilsUk(run.pupils) + ")";
    // Numbers that appeared have only an "after" side and those that are gone only a "before"
    // side, so one range is enough for each.
    case NumberRun::Kind::Appeared:
        return "з\u2019явилися: " + range(run.firstAfter, run.lastAfter) + " (" + pupilsUk(run.pupils) + ")";
    case NumberRun::Kind::Gone:
        return "зникли: були " + range(run.firstBefore, run.lastBefore) + " (" + pupilsUk(run.pupils) + ")";
    }
    return {};
}

// A clause without a capital or full stop, because both callers set it after "Попередній файл не
// порівняно: " and close the sentence themselves.
std::string whyText(const NotComparable& why) {
    switch (why.reason) {
    case NotComparableReason::CannotOpen: return "його не вдалося прочитати";
    case NotComparableReason::NotAFile: return "під цією назвою не звичайний файл";
    case NotComparableReason::TooLarge: return "він завеликий для файлу експорту";
    case NotComparableReason::Empty: return "він порожній";
    case NotComparableReason::NotJson: return "він пошкоджений або обірваний";
    case NotComparableReason::NotAnExport: return "це не файл експорту учнів";
    case NotComparableReason::Failed: return "порівняння не вдалося";
    }
    return {};
}

}  // namespace

std::string SexText(const std::string& code) {
    if (code == "1")
        return "чоловіча";
    if (code == "2")
        return "жіноча";
    // sexCode() can yield codes other than 1 and 2; such a code is shown as it stands, in
    // quotation marks: «3».
    return code.empty() ? "(немає)" : "\u00AB" + code + "\u00BB";
}

std::string ChangesHeadline(const ExportChanges& changes) {
    // Leaves before any change is listed. With 3 pupils paired, 84 before and 90 now it says "лише
    // 3 з 84 учнів попереднього файлу (у новому 90 учнів)".
    if (changes.anotherRoster())
        return "Попередній файл схожий на файл іншого року або іншого класу: спільних учнів лише " +
               count(changes.paired) + " з " + ofPupilsUk(changes.pupilsBefore) + " попереднього файлу (у новому " +
               pupilsUk(changes.pupilsAfter) + ")";
    std::string parts;
    // Puts a comma before each part but the first, so the parts below can come in any combination.
    const auto add = [&parts](const std::string& part) { parts += (parts.empty() ? "" : ", ") + part; };
    if (changes.added > 0)
        add("+" + count(changes.added));
    if (changes.removed > 0)
        add("\u2212" + count(changes.removed));
    if (changes.moved > 0)
        add("перейшли до іншого класу: " + count(changes.moved));
    // A pupil who moved is counted there alone, whatever else changed.
    if (changes.changedInPlace > 0)
        add("змінено: " + count(changes.changedInPlace));
    // What else reaches a certificate: the series, the numbers, the class.
    if (changes.series.size() == 1 && changes.series.front().everyPupil)
        add("нова серія: " + arrow(orNone(changes.series.front().before, "(порожня)"),
                                   orNone(changes.series.front().after, "(порожня)")));
    else if (!changes.series.empty()) {
        // Several series changes, or one that leaves some pupils out, are too much for a headline:
        // only their pupils are summed, so 20 and 5 give "інша серія: 25 учнів".
        size_t pupils = 0;
        for (const SeriesChange& series : changes.series)
            pupils += series.pupils;
        add("інша серія: " + pupilsUk(pupils));
    }
    const Numbering& numbering = changes.numbering;
    // A new first number shows both sides; numbers switched on show only the new one, as there is
    // none to set against it.
    switch (numbering.change) {
    case Numbering::Change::None: break;
    case Numbering::Change::FirstNumber: add("перший номер: " + arrow(numbering.before, numbering.after)); break;
    case Numbering::Change::SwitchedOn: add("реєстраційні номери з\u2019явилися (з " + numbering.after + ")"); break;
    case Numbering::Change::SwitchedOff: add("реєстраційних номерів більше немає"); break;
    }
    // One renamed class is given by its old and new key, found in the list by its non-empty
    // formerKey; several are only counted.
    if (changes.classesRenamed == 1) {
        for (const ClassCount& c : changes.classes)
            if (!c.formerKey.empty())
                add("клас перейменовано: " + arrow(c.formerKey, c.key));
    } else if (changes.classesRenamed > 1) {
        add("перейменовано класів: " + count(changes.classesRenamed));
    }
    // Numbers that moved with nothing above to tell why.
    if (parts.empty() && (!changes.numbers.empty() || changes.numberRunsMore > 0))
        add("змінилися реєстраційні номери");
    // Nothing above had anything to report, number shifts included.
    if (parts.empty())
        parts = "учні ті самі";
    return "Порівняно з попереднім файлом: " + parts;
}

// Empty when pupils were matched by their ids, the case that needs no explanation;
// ChangesSummary() then leaves the line out. The other texts each say why names had to serve
// instead.
std::string KnownByText(ExportChanges::KnownBy knownBy) {
    using KnownBy = ExportChanges::KnownBy;
    switch (knownBy) {
    case KnownBy::Ids: return {};
    case KnownBy::NamesNoRecord:
        return "Учнів упізнано за іменами: запису про учнів цього файлу немає (файл зроблено на іншому "
               "комп\u2019ютері, іншим користувачем або старішою версією програми).";
    case KnownBy::NamesRecordUnreadable:
        return "Учнів упізнано за іменами: запис про учнів цього файлу пошкоджений, тож його не прочитано.";
    case KnownBy::NamesRecordNotWritten:
        return "Учнів упізнано за іменами: коли цей файл записували, запис про його учнів зберегти не вдалося.";
    case KnownBy::NamesOtherFile:
        return "Учнів упізнано за іменами: файл змінено після того, як його записала ця програма на цьому "
               "комп\u2019ютері (вручну, іншою програмою або на іншому комп\u2019ютері), тож запис про його учнів "
               "до нього не пасує.";
    case KnownBy::NamesOtherDatabase:
        return "Учнів упізнано за іменами: попередній файл записано з іншої бази (або базу відтоді відновлено з "
               "архіву чи створено наново), а внутрішні номери учнів у різних базах різні.";
    case KnownBy::NamesIdsContradicted:
        return "Учнів упізнано за іменами: внутрішні номери учнів у базі не відповідають їхнім іменам у "
               "попередньому файлі (мабуть, на місці бази тепер інша, з тими самими номерами).";
    }
    return {};
}

std::string ChangesSummary(const ExportChanges& changes) {
    std::string text;
    line(text, "Учнів було " + count(changes.pupilsBefore) + ", тепер " + count(changes.pupilsAfter) + ".");
    if (const std::string why = KnownByText(changes.knownBy); !why.empty())
        line(text, why);
    if (changes.windows1251)
        line(text, "Попередній файл записано не в UTF-8; його тексти прочитано як Windows-1251.");
    // Unlike the headline, the summary goes on after this warning and still lists the classes.
    if (changes.anotherRoster())
        line(text, "Спільних учнів лише " + count(changes.paired) + ": схоже, попередній файл \u2014 іншого року "
                   "або іншого класу, тож порівняння мало що каже.");
    // Count the lines written for each sort of change, to be set against the totals after the
    // loop.
    size_t renamed = 0, added = 0, gone = 0;
    for (const ClassCount& c : changes.classes) {
        // The rename is tested first, so a class with a former key is never reported as new or
        // gone, whatever its counts. A class that keeps its key and has pupils on both sides gets
        // no line here; ChangesText() shows its size if that changed.
        if (!c.formerKey.empty()) {
            line(text, "Клас перейменовано: " + arrow(c.formerKey, c.key) + ".");
            ++renamed;
        } else if (c.before == 0 && c.after > 0) {
            line(text, "Новий клас " + c.key + ": " + pupilsUk(c.after) + ".");
            ++added;
        } else if (c.after == 0) {
            line(text, "Класу " + c.key + " більше немає (було " + pupilsUk(c.before) + ").");
            ++gone;
        }
    }
    // With 12 classes renamed and 10 of them listed this says 2 more. Comparing first matters, as
    // the counts are unsigned and a negative difference would wrap round to a huge number.
    if (changes.classesRenamed > renamed)
        line(text, "\u2026 і ще перейменовано класів: " + count(changes.classesRenamed - renamed) + ".");
    if (changes.classesAdded > added)
        line(text, "\u2026 і ще нових класів: " + count(changes.classesAdded - added) + ".");
    if (changes.classesGone > gone)
        line(text, "\u2026 і ще класів, яких більше немає: " + count(changes.classesGone - gone) + ".");
    return text;
}

std::string ChangesText(const ExportChanges& changes) {
    std::string text = ChangesSummary(changes);
    // A rough guess of 64 bytes a line, to spare reallocations; a longer text simply grows.
    text.reserve(text.size() + 64 * (changes.pupils.size() + changes.classes.size() + NumberLinesShown + 8));
    using Kind = PupilChange::Kind;
    // Writes one kind of change under its heading, in the order of changes.pupils. The heading
    // takes `total`, not the number of entries at hand: with 120 added and 100 listed it says 120,
    // and the section ends in "… і ще 20". A total of 0 leaves out the section, heading and all.
    const auto section = [&](const std::string& heading, Kind kind, size_t total, const auto& write) {
        if (total == 0)
            return;
        text += '\n';
        line(text, heading + " (" + count(total) + "):");
        size_t listed = 0;
        for (const PupilChange& change : changes.pupils)
            if (change.kind == kind) {
                line(text, write(change));
                ++listed;
            }
        if (listed < total)
            line(text, "\u2026 і ще " + count(total - listed));
    };
    section("Додано", Kind::Added, changes.added, [](const PupilChange& c) { return c.who + ", клас " + c.classKey; });
    section("Вилучено", Kind::Removed, changes.removed,
            [](const PupilChange& c) { return c.who + ", клас " + c.classKey; });
    section("Перейшли до іншого класу", Kind::Moved, changes.moved, [](const PupilChange& c) {
        const std::string more = details(c);
        // The brackets round each choice are needed: `?:` binds more loosely than `+`, so without
        // them the rest of the line would become part of one branch.
        return (c.formerName.empty() ? c.who : arrow(c.formerName, c.who)) + ": клас " +
               arrow(c.formerClass, c.classKey) + (more.empty() ? "" : "; " + more) + (c.guess ? GuessNote : "");
    });
    section("Змінено", Kind::Changed, changes.changedInPlace, [](const PupilChange& c) {
        const std::string more = details(c);
        // A changed name is a change in itself, so the details after it are optional.
        if (!c.formerName.empty())
            return arrow(c.formerName, c.who) + ", клас " + c.classKey + (more.empty() ? "" : ": " + more) +
                   (c.guess ? GuessNote : "");
        // With the name unchanged, the details are all the line has to tell, so they are written
        // without a test; such a pupil is expected to have a new sex or number.
        return c.who + ", клас " + c.classKey + ": " + more + (c.guess ? GuessNote : "");
    });
    // Each change of series gets its line, with an empty series written as "(порожня)"; the number
    // of pupils is given only when the change does not cover them all.
    if (!changes.series.empty()) {
        text += '\n';
        line(text, "Серія:");
        for (const SeriesChange& s : changes.series)
            line(text, arrow(orNone(s.before, "(порожня)"), orNone(s.after, "(порожня)")) +
                           (s.everyPupil ? " (в усіх учнів)" : ": " + pupilsUk(s.pupils)));
    }
    if (!changes.numbers.empty()) {
        text += '\n';
        line(text, "Реєстраційні номери (зсунулися разом з учнями, що додані, вилучені чи перейшли):");
        size_t shown = 0;
        for (const NumberRun& run : changes.numbers) {
            if (shown == NumberLinesShown)
                break;
            line(text, numberRunText(run));
            ++shown;
        }
        // What remains is the listed runs past the fifth plus those only counted in
        // numberRunsMore. With 7 runs listed and 3 more counted, 5 are shown and the line says "ще
        // 5 таких змін".
        if (changes.numbers.size() + changes.numberRunsMore > shown) {
            size_t pupils = changes.numberRunsMorePupils;
            // numberRunsMorePupils covers only the runs outside the list, so the pupils of the
            // listed but unshown ones are added here.
            for (size_t i = shown; i < changes.numbers.size(); ++i)
                pupils += changes.numbers[i].pupils;
            const size_t more = changes.numbers.size() + changes.numberRunsMore - shown;
            line(text, "\u2026 і ще " + count(more) + " " + pluralUk(more, "така зміна", "такі зміни", "таких змін") +
                           " (" + pupilsUk(pupils) + ")");
        }
    }
    if (changes.classesResized > 0) {
        text += '\n';
        line(text, "Учнів у класах (було \u2192 тепер):");
        size_t listed = 0;
        // New and vanished classes in the list appear here too, with 0 on one side: "11А: 0 → 25".
        for (const ClassCount& c : changes.classes)
            if (c.before != c.after) {
                line(text, c.key + ": " + arrow(count(c.before), count(c.after)));
                ++listed;
            }
        if (changes.classesResized > listed)
            line(text, "\u2026 і ще класів: " + count(changes.classesResized - listed));
    }
    return text;
}

// Says that the export itself succeeded and what the lost record costs: the next comparison has
// only names to go by.
std::string RecordNotWrittenText(const std::string& folder) {
    return "Файл записано, але запис про його учнів зберегти не вдалося (папка \u00AB" + folder +
           "\u00BB): наступне порівняння з цим файлом упізнає учнів лише за іменами.";
}

std::string NotComparableText(const NotComparable& why) {
    return "Попередній файл не порівняно: " + whyText(why) + ".";
}

// The longer form of NotComparableText(), with the technical detail in brackets, or without
// brackets when there is none.
std::string NotComparableDetail(const NotComparable& why) {
    std::string detail;
    switch (why.reason) {
    // `at` counts from 0 and the text from 1, so a fault at the very start reads "байт 1".
    case NotComparableReason::NotJson: detail = "не JSON, байт " + std::to_string(why.at + 1); break;
    case NotComparableReason::NotAnExport: detail = "JSON іншої будови, байт " + std::to_string(why.at + 1); break;
    default: detail = why.detail; break;
    }
    return "Попередній файл не порівняно: " + whyText(why) + (detail.empty() ? "" : " (" + detail + ")") + ".";
}

}  // namespace talviron::exporter
