#include "export/check/RosterCheck.h"

#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <cstdint>

namespace talviron::exporter {
namespace {

// ---- Code points ------------------------------------------------------------

// Database text reaches us as UTF-8 already (the database layer sees to
// that), but a damaged byte must not stop the check: it decodes as U+FFFD,
// as it would be written.
using utf8::append;
using utf8::decode;
using utf8::encode;

bool isLatin(char32_t cp) {
    return (cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z') ||
           (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) || (cp >= 0x1E00 && cp <= 0x1EFF);
}

bool isCyrillic(char32_t cp) {
    // U+0482..U+0489 are a sign and combining marks, not letters.
    return (cp >= 0x400 && cp <= 0x481) || (cp >= 0x48A && cp <= 0x52F) || (cp >= 0x1C80 && cp <= 0x1C8F) ||
           (cp >= 0xA640 && cp <= 0xA66D) || (cp >= 0xA680 && cp <= 0xA69B);
}

// Spaces as a person types or pastes them; all print as nothing.
bool isBlank(char32_t cp) {
    return cp == U' ' || cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// What does not print at all or prints as something else: control codes,
// the invisible format characters that come in with pasted text, and U+FFFD,
// which marks a byte the database's code page does not define.
bool isNonPrinting(char32_t cp) {
    if (cp >= 0x400 && cp <= 0x1FFF)
        return false;
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF || cp == 0xFFFD;
}

bool isApostrophe(char32_t cp) {
    return cp == U'\'' || cp == U'`' || cp == 0x2018 || cp == 0x2019 || cp == 0x02BC;
}

// Where one word ends: blanks, digits, hyphens and dashes, brackets and other
// punctuation. Apostrophes stay inside a word (Кар’яка is one word, and a
// Latin D in D’яченко is in it), so a hyphenated name is two words.
bool separatesWords(char32_t cp) {
    if (cp >= 0x400 && cp <= 0x4FF)  // most of what we see
        return false;
    if (isApostrophe(cp))
        return false;
    if (cp < 0x80)
        return !((cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z'));
    return isBlank(cp) || isNonPrinting(cp) || (cp >= 0xA1 && cp <= 0xBF) || cp == 0xD7 || cp == 0xF7 ||
           (cp >= 0x2010 && cp <= 0x205E) || (cp >= 0x2E00 && cp <= 0x2E7F);
}

std::string hex(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

std::string nonPrintingName(char32_t cp) {
    switch (cp) {
    case 0x00: return "нульовий символ";
    case 0x09: return "табуляція";
    case 0x0A: return "перенесення рядка";
    case 0x0D: return "повернення каретки";
    default: return hex(cp);
    }
}

// A name as the user may see it in one line: whatever does not print
// becomes "�", so no finding ever breaks into two lines.
std::string shown(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text)
        append(out, isNonPrinting(cp) ? U'\uFFFD' : cp);
    return out;
}

std::u32string_view trimBlanks(std::u32string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool hasVisible(std::u32string_view text) {
    return std::any_of(text.begin(), text.end(), [](char32_t cp) { return !isBlank(cp) && !isNonPrinting(cp); });
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += separator;
        out += p;
    }
    return out;
}

// ": недрукований символ (табуляція)" for what in the text does not print,
// each kind named once; empty when everything prints.
std::string nonPrintingNamed(std::u32string_view text) {
    std::vector<std::string> names;
    for (char32_t cp : text) {
        if (!isNonPrinting(cp))
            continue;
        std::string name = nonPrintingName(cp);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    if (names.empty())
        return {};
    return (names.size() == 1 ? ": недрукований символ (" : ": недруковані символи (") + joined(names, ", ") + ")";
}

// ---- Rules on one text --------------------------------------------------------

struct Field {
    const char* nominative;  // "прізвище"
    const char* emptyText;   // the finding for an empty one, or nothing when allowed
};

constexpr Field Surname{"прізвище", "порожнє прізвище"};
constexpr Field FirstName{"ім’я", "порожнє ім’я"};
// Foreign pupils have no patronymic: an empty one is no finding.
constexpr Field Patronymic{"по батькові", nullptr};

// Latin letters inside a Cyrillic word or the reverse, one text per such word.
// The script with fewer letters in the word is the intruder (Latin on a tie:
// the roster is Ukrainian), and its letters are named.
std::vector<std::string> mixedScripts(std::u32string_view text) {
    std::vector<std::string> problems;
    size_t i = 0;
    while (i < text.size()) {
        if (separatesWords(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && !separatesWords(text[i]))
            ++i;
        const std::u32string_view word = text.substr(start, i - start);
        const auto latin = std::count_if(word.begin(), word.end(), isLatin);
        const auto cyrillic = std::count_if(word.begin(), word.end(), isCyrillic);
        if (latin == 0 || cyrillic == 0)
            continue;
        const bool latinIntrudes = latin <= cyrillic;
        std::u32string intruders;
        for (char32_t cp : word) {
            if ((latinIntrudes ? isLatin(cp) : isCyrillic(cp)) && intruders.find(cp) == std::u32string::npos)
                intruders += cp;
        }
        std::vector<std::string> letters;
        for (char32_t cp : intruders)
            letters.push_back("«" + encode(std::u32string(1, cp)) + "»");
        const bool one = letters.size() == 1;
        std::string problem = "«" + shown(word) + "» змішує абетки: ";
        if (latinIntrudes)
            problem += one ? "латинська літера " : "латинські літери ";
        else
            problem += one ? "кирилична літера " : "кириличні літери ";
        problem += joined(letters, ", ");
        problem += latinIntrudes ? " серед кириличних" : " серед латинських";
        problems.push_back(problem);
    }
    return problems;
}

// Text that decoding, dropping outer blanks and shown() would give back
// byte for byte: printable ASCII and two-byte Cyrillic (U+0400 to U+04FF)
// only. Most names and class keys are like that, so the words that name a
// pupil in a finding are copied rather than decoded.
bool showsAsIs(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0x20 && b <= 0x7E)
            continue;
        if (b < 0xD0 || b > 0xD3 || i + 1 == utf8.size() || (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) != 0x80)
            return false;
        ++i;
    }
    return true;
}

// How a finding names its pupil: "surname first-name patronymic, клас KEY",
// each name without its outer blanks, empty ones left out. Made only when a
// row has a finding: most rows have none.
class Who {
public:
    explicit Who(const StudentRowView& row) : row_(row) {}
    const std::string& operator()() {
        if (text_.empty())
            text_ = make();
        return text_;
    }

private:
    std::string make() const {
        std::string who;
        // Room for the whole of it, as it nearly always is, and the
        // finding's words after it.
        who.reserve(row_.Fam.size() + row_.Name.size() + row_.Otch.size() + row_.ClassKey.size() + 96);
        for (const std::string_view part : {row_.Fam, row_.Name, row_.Otch}) {
            const size_t before = who.size();
            if (before > 0)
                who += ' ';
            if (!part.empty() && part.front() != ' ' && part.back() != ' ' && showsAsIs(part)) {
                who += part;
                continue;
            }
            const std::u32string text = decode(part);
            if (hasVisible(text))
                who += shown(trimBlanks(text));
            else
                who.resize(before);
        }
        if (who.empty())
            who = "(без прізвища й імені)";
        if (row_.ClassKey.empty())
            return who + ", клас без назви";
        who += ", клас ";
        if (showsAsIs(row_.ClassKey))
            who += row_.ClassKey;
        else
            who += shown(decode(row_.ClassKey));
        return who;
    }
    const StudentRowView& row_;
    std::string text_;
};

// Most names are Cyrillic letters with at most a hyphen, an apostrophe or a
// digit: no rule below can find anything in them, and a roster of 200,000
// pupils need not decode them all.
bool plainCyrillic(std::string_view utf8) {
    bool letter = false;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b == 0xD0 || b == 0xD1) && i + 1 < utf8.size() &&
            (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {  // U+0400 to U+047F
            letter = true;
            ++i;
        } else if (b == 0xE2 && utf8.substr(i, 3) == "\xE2\x80\x99") {  // ’
            i += 2;
        } else if (!(b == '-' || b == '\'' || (b >= '0' && b <= '9'))) {
            return false;
        }
    }
    return letter;
}

void checkName(const Field& field, std::string_view utf8, Who& who, size_t row, std::vector<Finding>& out) {
    if (plainCyrillic(utf8))
        return;
    const std::u32string text = decode(utf8);
    if (field.emptyText && !hasVisible(text)) {
        out.push_back({FindingKind::EmptyName, row, who() + ": " + field.emptyText});
        return;
    }
    const auto quoted = [&] { return std::string(field.nominative) + " «" + shown(text) + "»"; };
    for (const std::string& problem : mixedScripts(text))
        out.push_back({FindingKind::MixedScripts, row, who() + ": " + std::string(field.nominative) + " " + problem});

    std::vector<std::string> blanks;
    if (!text.empty() && isBlank(text.front()))
        blanks.push_back("на початку");
    if (!text.empty() && isBlank(text.back()))
        blanks.push_back("у кінці");
    for (size_t k = 1; k < text.size(); ++k) {
        if (isBlank(text[k - 1]) && isBlank(text[k])) {
            blanks.push_back("два поспіль");
            break;
        }
    }
    if (!blanks.empty())
        out.push_back({FindingKind::StrayBlanks, row, who() + ": " + quoted() + ": зайві пробіли (" + joined(blanks, ", ") + ")"});

    if (const std::string named = nonPrintingNamed(text); !named.empty())
        out.push_back({FindingKind::ControlCharacter, row, who() + ": " + quoted() + named});
}

// ---- Class keys ---------------------------------------------------------------

// The Latin letters that look like Cyrillic ones in the fonts schools use,
// mapped to them; so two keys that a person reads alike compare equal.
char32_t cyrillicLookalike(char32_t cp) {
    switch (cp) {
    case U'a': return U'а';
    case U'c': return U'с';
    case U'e': return U'е';
    case U'i': return U'і';
    case U'o': return U'о';
    case U'p': return U'р';
    case U'x': return U'х';
    case U'y': return U'у';
    case U'A': return U'А';
    case U'B': return U'В';
    case U'C': return U'С';
    case U'E': return U'Е';
    case U'H': return U'Н';
    case U'I': return U'І';
    case U'K': return U'К';
    case U'M': return U'М';
    case U'O': return U'О';
    case U'P': return U'Р';
    case U'T': return U'Т';
    case U'X': return U'Х';
    default: return cp;
    }
}

std::u32string lookalikeSkeleton(std::u32string_view key) {
    std::u32string out;
    for (char32_t cp : key) {
        if (!isBlank(cp))
            out += cyrillicLookalike(cp);
    }
    return out;
}

std::string latinLetters(std::u32string_view key) {
    std::u32string letters;
    for (char32_t cp : key) {
        if (isLatin(cp) && letters.find(cp) == std::u32string::npos)
            letters += cp;
    }
    return encode(letters);
}

std::string lookalikeText(const std::string& firstKey, const std::string& key) {
    const std::u32string a = decode(firstKey);
    const std::u32string b = decode(key);
    auto withoutBlanks = [](std::u32string_view s) {
        std::u32string out;
        for (char32_t cp : s)
            if (!isBlank(cp))
                out += cp;
        return out;
    };
    const bool letters = withoutBlanks(a) != withoutBlanks(b);
    const bool blanks = std::any_of(a.begin(), a.end(), isBlank) || std::any_of(b.begin(), b.end(), isBlank);
    std::string text = "Класи «" + shown(a) + "» і «" + shown(b) + "» для людини однакові: різняться лише ";
    if (letters && blanks)
        text += "схожими літерами й пробілами";
    else if (letters)
        text += "схожими літерами";
    else
        text += "пробілами";
    std::vector<std::string> latin;
    for (const auto& k : {a, b}) {
        if (const std::string l = latinLetters(k); !l.empty() && letters)
            latin.push_back("у «" + shown(k) + "»: " + l);
    }
    if (!latin.empty())
        text += "; латинські літери " + joined(latin, ", ");
    return text;
}

// The first row of each ID_C, for a roster of up to hundreds of thousands of
// pupils. A school's IDs lie close together, so at first one bit an ID in
// their range tells whether an ID was seen: the whole range stays in the
// cache, where a table probed at random places would miss it a pupil. The
// first ID seen twice (rare) turns it into a table of the rows seen so far,
// a flat one with open addressing; so does a range too wide for bits.
class FirstRows {
public:
    explicit FirstRows(const StudentTable& table) : table_(table) {
        if (table.size() == 0)
            return;
        std::int64_t lowest = table.id(0), highest = lowest;
        for (size_t r = 1; r < table.size(); ++r) {
            lowest = std::min(lowest, table.id(r));
            highest = std::max(highest, table.id(r));
        }
        // As much room as the table's slots would take, and a little more.
        const std::uint64_t range = static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest);
        if (range < 64 * static_cast<std::uint64_t>(table.size()) + 4096) {
            lowest_ = lowest;
            seen_.assign(static_cast<size_t>(range / 64 + 1), 0);
        } else {
            makeTable(0);
        }
    }
    // The row where the ID_C of `row` was first seen; `row` itself when it
    // is new. Rows come in order.
    size_t emplace(size_t row) {
        if (!seen_.empty()) {
            const std::uint64_t bit = static_cast<std::uint64_t>(table_.id(row)) - static_cast<std::uint64_t>(lowest_);
            std::uint64_t& word = seen_[static_cast<size_t>(bit / 64)];
            const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
            if (!(word & mask)) {
                word |= mask;
                return row;
            }
            seen_ = {};
            makeTable(row);
        }
        return tableEmplace(row);
    }

private:
    // The table of the rows before `seen`.
    void makeTable(size_t seen) {
        size_t slots = 16;
        while (slots < 2 * table_.size())
            slots *= 2;
        slots_.assign(slots, Empty);
        for (size_t r = 0; r < seen; ++r)
            tableEmplace(r);
    }

    size_t tableEmplace(size_t row) {
        const std::int64_t id = table_.id(row);
        const size_t mask = slots_.size() - 1;
        // Fibonacci hashing spreads consecutive IDs, the usual case, evenly;
        // the high half folded in keeps IDs past 32 bits apart.
        const std::uint64_t bits = static_cast<std::uint64_t>(id);
        size_t i = static_cast<size_t>(((bits ^ (bits >> 32)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (slots_[i] != Empty) {
            if (table_.id(slots_[i]) == id)
                return slots_[i];
            i = (i + 1) & mask;
        }
        slots_[i] = static_cast<std::uint32_t>(row);
        return row;
    }

    // A table holds fewer rows than this (StudentTable::add sees to it).
    static constexpr std::uint32_t Empty = UINT32_MAX;
    const StudentTable& table_;
    std::int64_t lowest_ = 0;
    std::vector<std::uint64_t> seen_;
    // A slot holds only a row; its ID_C is looked up in the table, which
    // keeps the slots at a quarter of what they would take with the IDs.
    std::vector<std::uint32_t> slots_;
};

// ---- The export as a whole ------------------------------------------------------

std::string noPupilsText(std::string_view gradeText, std::int32_t semester, const SemesterCounts* counts) {
    const std::string grade = shown(decode(gradeText));
    std::string text = "У файлі немає жодного учня: паралель " + grade + ", семестр " + std::to_string(semester);
    if (!counts)
        return text;
    // The semester is the highest ID_C_SEM of all: one stray row is enough
    // to move it past the school's real one.
    text += " (найбільший ID_C_SEM у CONTACTS; записів учнів із ним: " + std::to_string(counts->rowsInSemester) + ")";
    if (counts->earlier) {
        text += "; учні паралелі " + grade + " є в ранішому семестрі " + std::to_string(counts->earlier->first) +
                " (записів: " + std::to_string(counts->earlier->second) + ")";
    }
    return text;
}

// "E0 A0": bytes as a person compares them with a hex viewer.
std::string hexBytes(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// The series as the file will hold it, and which bytes become what there:
// each maximal subpart of damaged bytes is one U+FFFD in the file, as in the
// text shown.
void checkSeries(std::string_view seriya, bool noSeriesMeant, std::vector<Finding>& out) {
    const std::string quoted = "Серія додатка до свідоцтва «";
    std::u32string text, printable;
    std::vector<std::string> damaged;
    for (size_t i = 0; i < seriya.size();) {
        const utf8::Step step = utf8::next(seriya.substr(i));
        text += step.codePoint;
        if (step.valid)
            printable += step.codePoint;
        else
            damaged.push_back(hexBytes(seriya.substr(i, step.length)));
        i += step.length;
    }
    if (!damaged.empty()) {
        std::string what;
        if (damaged.size() > 1)
            what = "пошкоджені байти стануть знаками «�», по одному на групу: " + joined(damaged, "; ");
        else if (damaged.front().size() > 2)
            what = "байти " + damaged.front() + " стануть одним знаком «�»";
        else
            what = "байт " + damaged.front() + " стане знаком «�»";
        out.push_back({FindingKind::DamagedSeries, std::nullopt,
                       quoted + shown(text) + "» не є текстом UTF-8: у файлі " + what});
    }
    // U+FFFD of damaged bytes is named above; anything else that does not
    // print is named here.
    if (const std::string named = nonPrintingNamed(printable); !named.empty())
        out.push_back({FindingKind::DamagedSeries, std::nullopt, quoted + shown(text) + "»" + named});
    if (!(noSeriesMeant && seriya.empty()) && std::all_of(text.begin(), text.end(), isBlank))
        out.push_back({FindingKind::NoSeries, std::nullopt, "Серію додатка до свідоцтва не вказано: у файлі вона порожня"});
}

// The low byte of SEX, as the export writes it (0 then becomes 2).
unsigned writtenSexCode(std::int32_t sexValue) {
    return static_cast<std::uint32_t>(sexValue) & 0xFFu;
}

}  // namespace

std::vector<Finding> CheckRoster(const Document& document, std::string_view gradeText, std::int32_t semester,
                                 std::string_view seriya, const SemesterCounts* noPupils, bool noSeriesMeant) {
    const StudentTable& table = document.students();
    // A roster may bring a finding a pupil (every unrecorded sex). Those
    // are counted first, so the findings' vector is made once to about its
    // size and does not, growing, take twice its room.
    std::vector<Finding> findings;
    size_t sexFindings = 0;
    for (size_t r = 0; r < table.size(); ++r) {
        const unsigned code = writtenSexCode(table.sexValue(r));
        sexFindings += code != 1 && code != 2;
    }
    findings.reserve(sexFindings + 16);

    bool anyWritten = false;
    for (size_t r = 0; r < table.size() && !anyWritten; ++r)
        anyWritten = !table.classKey(r).empty();
    if (!anyWritten)
        findings.push_back({FindingKind::NoPupils, std::nullopt, noPupilsText(gradeText, semester, noPupils)});
    checkSeries(seriya, noSeriesMeant, findings);

    // Nothing here points into the table's rows: keys are few, copies cheap.
    std::vector<bool> seenClasses;
    std::map<std::u32string, std::string> keyOfSkeleton;
    FirstRows firstRowOfId(table);

    // First names and patronymics repeat: whether one needs a closer look
    // is found once for each text.
    enum : std::uint8_t { Unknown, Plain, NotPlain };
    std::vector<std::uint8_t> repeated(table.repeatedTexts(), Unknown);
    const auto checkRepeated = [&](const Field& field, std::string_view text, std::uint32_t number, Who& who,
                                   size_t r) {
        std::uint8_t& state = repeated[number];
        if (state == Unknown)
            state = plainCyrillic(text) ? Plain : NotPlain;
        if (state == NotPlain)
            checkName(field, text, who, r, findings);
    };

    for (size_t r = 0; r < table.size(); ++r) {
        const StudentRowView row = table.row(r);
        Who who(row);

        const std::uint32_t classNumber = table.classOf(r);
        if (classNumber != StudentTable::NoClass && classNumber >= seenClasses.size())
            seenClasses.resize(classNumber + 1);
        if (classNumber != StudentTable::NoClass && !seenClasses[classNumber]) {
            seenClasses[classNumber] = true;
            const std::u32string key = decode(row.ClassKey);
            for (const std::string& problem : mixedScripts(key)) {
                findings.push_back(
                    {FindingKind::MixedScripts, r, "Клас " + shown(key) + ": назва класу " + problem});
            }
            const auto [other, isNew] = keyOfSkeleton.emplace(lookalikeSkeleton(key), std::string(row.ClassKey));
            if (!isNew)
                findings.push_back({FindingKind::LookalikeClasses, r, lookalikeText(other->second, std::string(row.ClassKey))});
        }

        if (row.ClassKey.empty())
            findings.push_back({FindingKind::NoClassName, r, who() + ": учня не включено до файлу"});

        if (const size_t first = firstRowOfId.emplace(r); first != r) {
            const std::string earlierKey(table.classKey(first));
            findings.push_back({FindingKind::ListedAgain, r,
                                who() + ": той самий учень (ID_C " + std::to_string(row.Id) + ") уже є в списку, " +
                                    (earlierKey.empty() ? std::string("у класі без назви")
                                                        : "у класі " + shown(decode(earlierKey)))});
        }

        checkName(Surname, row.Fam, who, r, findings);
        checkRepeated(FirstName, row.Name, table.nameNumber(r), who, r);
        checkRepeated(Patronymic, row.Otch, table.otchNumber(r), who, r);

        // The export writes the low byte of SEX, 0 as 2 (sexCode): whatever
        // became 2 that way was never recorded.
        const unsigned code = writtenSexCode(row.SexValue);
        if (code == 0)
            findings.push_back({FindingKind::SexNotRecorded, r, who() + ": стать не вказано, у файлі буде 2"});
        else if (code != 1 && code != 2)
            findings.push_back({FindingKind::UnknownSexCode, r,
                                who() + ": невідомий код статі " + std::to_string(code) + " (має бути 1 або 2)"});
    }
    return findings;
}

const char* FindingKindTitle(FindingKind kind) {
    switch (kind) {
    case FindingKind::NoPupils: return "Немає жодного учня";
    case FindingKind::NoSeries: return "Серію не вказано";
    case FindingKind::DamagedSeries: return "Серія пошкоджена";
    case FindingKind::LookalikeClasses: return "Класи, що різняться лише схожими літерами чи пробілами";
    case FindingKind::MixedScripts: return "Латинські й кириличні літери в одному слові";
    case FindingKind::ListedAgain: return "Учень у списку двічі";
    case FindingKind::NoClassName: return "Учні без назви класу, не включені до файлу";
    case FindingKind::EmptyName: return "Порожнє прізвище чи ім’я";
    case FindingKind::StrayBlanks: return "Зайві пробіли";
    case FindingKind::ControlCharacter: return "Недруковані символи";
    case FindingKind::SexNotRecorded: return "Стать не вказано";
    case FindingKind::UnknownSexCode: return "Невідомий код статі";
    }
    return "Інше";
}

std::vector<KindCount> CountByKind(const std::vector<Finding>& findings) {
    constexpr size_t kinds = static_cast<size_t>(FindingKind::UnknownSexCode) + 1;
    std::array<size_t, kinds> counts{};
    for (const Finding& f : findings)
        ++counts[static_cast<size_t>(f.kind)];
    std::vector<KindCount> out;
    for (size_t k = 0; k < kinds; ++k)
        if (counts[k] > 0)
            out.push_back({static_cast<FindingKind>(k), counts[k]});
    return out;
}

std::string KindCountText(const KindCount& count) {
    return std::string(FindingKindTitle(count.kind)) + " — " + std::to_string(count.count);
}

}  // namespace talviron::exporter
