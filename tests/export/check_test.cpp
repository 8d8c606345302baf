/*
 * Feeds small pupil tables to CheckRoster and compares the findings that come back by kind, by
 * table row and by their exact Ukrainian text. A case starts from clean rows, spoils a field or
 * two, and goes through roster(), which groups the table into a Document, and check(), which runs
 * the rules with a fixed grade and semester. kinds() and texts() then flatten the findings for
 * comparison. Field, sex, class key and series rules run from parameter tables, while rules that
 * need several rows, such as repeated IDs and finding order, build their own tables.
 */
#include "export/check/RosterCheck.h"

#include "support/Documents.h"
#include "export/roster/Grouping.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace talviron::exporter {
namespace {

using K = FindingKind;

// A pupil nothing is wrong with; each case spoils one thing.
StudentRow clean(std::int32_t id = 1, const std::string& key = "11А") {
    // The defaults must stay free of findings, because cases compare the full list of kinds and a
    // flaw here would turn up in nearly all of them. Id and class key are parameters since rows
    // sharing an Id are reported as repeats, and keys that look alike are reported as well.
    StudentRow row;
    row.Fam = "Шевченко";
    row.Name = "Олена";
    row.Otch = "Іванівна";
    row.Sex = "2";
    row.SexValue = 2;
    row.ClassKey = key;
    row.Id = id;
    return row;
}

// The check reads an export's document: the roster as read, grouped.
Document roster(const StudentTable& table) {
    // The groups are computed from the same table that goes into the document, so the row numbers
    // in findings can be compared with positions in the table a test wrote.
    return Document::fromRoster(table, GroupClasses(table), {});
}

// The default series is a good one, so no series finding mixes with the rule under test. Tests
// that care about grade or semester call CheckRoster directly.
std::vector<Finding> check(const StudentTable& table, const std::string& seriya = "АБ") {
    return CheckRoster(roster(table), "11", 42, seriya);
}

// Keeps the order of the findings, so comparing with an expected list checks order and number as
// well as kind.
std::vector<K> kinds(const std::vector<Finding>& findings) {
    std::vector<K> out;
    for (const auto& f : findings)
        out.push_back(f.kind);
    return out;
}

// Ends each finding with a line break. Most tests print this only on failure, but the sex and
// count tests rely on it too, the former comparing the whole string.
std::string texts(const std::vector<Finding>& findings) {
    std::string out;
    for (const auto& f : findings)
        out += f.text + "\n";
    return out;
}

// ---- One pupil, one field spoilt ------------------------------------------------

enum class Where { Fam, Name, Otch, Key };

// One spoilt field and its outcome. When text is left empty only the kinds are compared, which
// suits cases where the wording is already pinned by a neighbour.
struct NameCase {
    std::string label;
    Where where;
    std::string value;
    std::vector<K> expected;  // empty: never a finding
    std::string text = {};    // the whole text of the one finding, when given
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label for a
// parameter, where it would otherwise dump the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class NameRules : public testing::TestWithParam<NameCase> {};

TEST_P(NameRules, FindExactlyWhatIsWrong) {
    const NameCase& c = GetParam();
    StudentRow row = clean();
    // Has to be a reference: all four branches are string members of row, so the conditional
    // yields the member itself and the assignment below changes the pupil. A plain std::string
    // would spoil a copy and leave the row clean.
    std::string& field = c.where == Where::Fam    ? row.Fam
                         : c.where == Where::Name ? row.Name
                         : c.where == Where::Otch ? row.Otch
                                                  : row.ClassKey;
    field = c.value;
    const auto findings = check({row});
    EXPECT_EQ(kinds(findings), c.expected) << texts(findings);
    if (!c.text.empty()) {
        // ASSERT stops the test here if the count is wrong, so findings[0] is not read from an
        // empty vector.
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].text, c.text);
    }
    for (const auto& f : findings) {
        // The table has one row, so even a finding about the class name must point at row 0.
        EXPECT_EQ(f.row, std::optional<size_t>(0));
        // Matters for values that hold a line break themselves, such as the LineBreak case: the
        // text must show a replacement sign there and not the raw character.
        EXPECT_EQ(f.text.find('\n'), std::string::npos) << "one finding, one line";
    }
}

// The label that opens a finding about an otherwise unspoilt pupil. It fits only cases that leave
// surname, first name and class alone, or whose trimmed patronymic still reads the same.
const std::string who = "Шевченко Олена Іванівна, клас 11А: ";

// Pins what counts as a word: a blank or hyphen ends it, an apostrophe does not, so D’яченко is
// one mixed word. Each mixed word gives its own finding, and each stray letter is listed once:
// Пeтpeнко holds the Latin e twice but the text says «e», «p». The stray letters here look the
// same as their neighbours on screen, so retyping a value can silently remove the very thing it
// tests.
INSTANTIATE_TEST_SUITE_P(
    MixedScripts, NameRules,
    testing::Values(
        NameCase{"LatinEInSurname", Where::Fam, "Шевчeнко", {K::MixedScripts},
                 "Шевчeнко Олена Іванівна, клас 11А: прізвище «Шевчeнко» змішує абетки: латинська літера «e» серед "
                 "кириличних"},
        NameCase{"TwoLatinLettersNamedOnce", Where::Fam, "Пeтpeнко", {K::MixedScripts},
                 "Пeтpeнко Олена Іванівна, клас 11А: прізвище «Пeтpeнко» змішує абетки: латинські літери «e», «p» "
                 "серед кириличних"},
        NameCase{"CyrillicIInLatinWord", Where::Name, "Smіth", {K::MixedScripts},
                 "Шевченко Smіth Іванівна, клас 11А: ім’я «Smіth» змішує абетки: кирилична літера «і» серед "
                 "латинських"},
        NameCase{"LatinCapitalIStartsTheName", Where::Name, "Iван", {K::MixedScripts}},
        NameCase{"LatinIInPatronymic", Where::Otch, "Іванiвна", {K::MixedScripts}},
        NameCase{"AcrossAnApostrophe", Where::Fam, "D’яченко", {K::MixedScripts}},
        NameCase{"OneWordOfTwo", Where::Name, "Анна Мaрія", {K::MixedScripts},
                 "Шевченко Анна Мaрія Іванівна, клас 11А: ім’я «Мaрія» змішує абетки: латинська літера «a» серед "
                 "кириличних"},
        NameCase{"OneHalfOfAHyphenatedName", Where::Fam, "Квітка-Оснoв’яненко", {K::MixedScripts}},
        NameCase{"TwoMixedWordsTwoFindings", Where::Name, "Aнна Мaрія", {K::MixedScripts, K::MixedScripts}},
        NameCase{"ClassNameOnceForTheClass", Where::Key, "8Б(фiз-мат)", {K::MixedScripts},
                 "Клас 8Б(фiз-мат): назва класу «фiз» змішує абетки: латинська літера «i» серед кириличних"}),
    [](const auto& info) { return info.param.label; });

// A surname or first name made of blanks or a tab yields EmptyName alone, without a second finding
// for the blanks or the control character. The label drops the empty part, so a pupil without a
// surname is introduced as Олена Іванівна.
INSTANTIATE_TEST_SUITE_P(
    EmptyNames, NameRules,
    testing::Values(NameCase{"Surname", Where::Fam, "", {K::EmptyName}, "Олена Іванівна, клас 11А: порожнє прізвище"},
                    NameCase{"SurnameOfBlanksOnly", Where::Fam, "   ", {K::EmptyName}},
                    NameCase{"FirstName", Where::Name, "", {K::EmptyName}, "Шевченко Іванівна, клас 11А: порожнє ім’я"},
                    NameCase{"FirstNameOfATabOnly", Where::Name, "\t", {K::EmptyName}},
                    // a patronymic of blanks is no empty one: it goes into the file as blanks
                    NameCase{"PatronymicOfBlanks", Where::Otch, "  ", {K::StrayBlanks}}),
    [](const auto& info) { return info.param.label; });

INSTANTIATE_TEST_SUITE_P(
    BlanksAndControls, NameRules,
    testing::Values(
        NameCase{"LeadingBlank", Where::Fam, " Шевченко", {K::StrayBlanks},
                 "Шевченко Олена Іванівна, клас 11А: прізвище « Шевченко»: зайві пробіли (на початку)"},
        NameCase{"TrailingBlank", Where::Otch, "Іванівна ", {K::StrayBlanks},
                 who + "по батькові «Іванівна »: зайві пробіли (у кінці)"},
        NameCase{"TwoBlanksInARow", Where::Name, "Анна  Марія", {K::StrayBlanks}},
        NameCase{"AllThree", Where::Name, " Анна  Марія ", {K::StrayBlanks},
                 "Шевченко Анна  Марія Іванівна, клас 11А: ім’я « Анна  Марія »: зайві пробіли (на початку, у кінці, "
                 "два поспіль)"},
        NameCase{"NoBreakSpaceAtTheEnd", Where::Fam, "Шевченко\u00A0", {K::StrayBlanks}},
        NameCase{"Tab", Where::Fam, "Шевченко\t", {K::ControlCharacter},
                 "Шевченко� Олена Іванівна, клас 11А: прізвище «Шевченко�»: недрукований символ (табуляція)"},
        NameCase{"LineBreak", Where::Name, "Оле\nна", {K::ControlCharacter}},
        NameCase{"Nul", Where::Otch, std::string("Іван\0івна", 17), {K::ControlCharacter},
                 "Шевченко Олена Іван�івна, клас 11А: по батькові «Іван�івна»: недрукований символ (нульовий символ)"},
        NameCase{"TwoKindsNamedOnce", Where::Name, "\tОле\rна\t", {K::ControlCharacter},
                 "Шевченко �Оле�на� Іванівна, клас 11А: ім’я «�Оле�на�»: недруковані символи (табуляція, "
                 "повернення каретки)"},
        NameCase{"ZeroWidthSpace", Where::Fam, "Шев\u200Bченко", {K::ControlCharacter}},
        NameCase{"ByteNotUtf8", Where::Fam, "Шев\xFFченко", {K::ControlCharacter}},
        NameCase{"BlankAndTab", Where::Fam, "Шевченко \t", {K::ControlCharacter}}),
    [](const auto& info) { return info.param.label; });

// The counterweight to the tables above: values that resemble an error but must stay quiet.
// Smith-Коваленко passes because each half keeps to one alphabet, ü counts as Latin, digits belong
// to neither alphabet, and an empty patronymic is allowed although an empty surname is not.
INSTANTIATE_TEST_SUITE_P(
    NeverAFinding, NameRules,
    testing::Values(NameCase{"TypographicApostrophe", Where::Fam, "Кар’яка", {}},
                    NameCase{"AsciiApostrophe", Where::Fam, "Солов'яненко", {}},
                    NameCase{"ModifierApostrophe", Where::Fam, "Солов\u02BCяненко", {}},
                    NameCase{"Hyphenated", Where::Fam, "Квітка-Основ’яненко", {}},
                    NameCase{"LatinAndCyrillicHalves", Where::Fam, "Smith-Коваленко", {}},
                    NameCase{"SeveralWords", Where::Name, "Анна Марія", {}},
                    NameCase{"WhollyLatin", Where::Name, "John", {}},
                    NameCase{"WhollyLatinWithAccents", Where::Fam, "Müller-Lüdenscheidt", {}},
                    NameCase{"LatinWithApostrophe", Where::Fam, "O'Brien", {}},
                    NameCase{"UkrainianLetters", Where::Fam, "Ґудзь-Єременко-Їжак-Іваненко", {}},
                    NameCase{"UkrainianSmallLetters", Where::Name, "ґєіїʼ", {}},
                    NameCase{"EmptyPatronymic", Where::Otch, "", {}},
                    NameCase{"ClassKeyWithDigitsAndLatin", Where::Key, "11A", {}},
                    NameCase{"ClassKeyCyrillic", Where::Key, "11-А(2)", {}}),
    [](const auto& info) { return info.param.label; });

// Every lookalike the schools meet, and letters that look like nothing.
TEST(MixedScripts, AnyLatinLetterInACyrillicWord) {
    // The last letters, q, ü and ł, have no Cyrillic twin. They are here because the rule is about
    // alphabets within a word, not about a list of lookalikes.
    for (const std::string letter :
         {"i", "a", "e", "o", "c", "p", "x", "y", "I", "A", "B", "C", "E", "H", "K", "M", "O", "P", "T", "X", "q", "ü", "ł"}) {
        StudentRow row = clean();
        row.Fam = "Коваль" + letter + "чук";
        const auto findings = check({row});
        ASSERT_EQ(kinds(findings), std::vector<K>{K::MixedScripts}) << letter;
        // The guillemets matter: a bare search for the letter could match elsewhere in the text,
        // while «letter» shows that the finding names it as the stray one.
        EXPECT_NE(findings[0].text.find("«" + letter + "»"), std::string::npos) << findings[0].text;
    }
}

// A first name or patronymic many pupils share is looked at once: each of
// them still gets its finding, and a clean name met first changes nothing.
TEST(MixedScripts, ASharedNameIsNamedForEveryPupilWithIt) {
    // All four start with the same first name and patronymic. Row 0 brings the clean Олена first,
    // rows 1 and 2 share one spoilt spelling, and row 3 has a spoilt patronymic beside a clean
    // first name, so a remembered result must be tied to the exact value and still be reported per
    // row.
    StudentRow first = clean(1), second = clean(2), third = clean(3), fourth = clean(4);
    second.Name = "Oлена";  // Latin O
    third.Name = "Oлена";
    fourth.Otch = "Iванівна";  // Latin I
    first.Fam = "Бондар";
    second.Fam = "Коваль";
    third.Fam = "Мельник";
    fourth.Fam = "Ткач";
    const auto findings = check({first, second, third, fourth});
    ASSERT_EQ(kinds(findings), (std::vector<K>{K::MixedScripts, K::MixedScripts, K::MixedScripts})) << texts(findings);
    EXPECT_EQ(findings[0].row, 1u);
    EXPECT_EQ(findings[1].row, 2u);
    EXPECT_EQ(findings[2].row, 3u);
    EXPECT_NE(findings[2].text.find("по батькові"), std::string::npos) << findings[2].text;
}

// ---- Sex -------------------------------------------------------------------------

struct SexCase {
    // The raw number as read, before the bits that the export drops are removed.
    std::int32_t value;
    std::vector<K> expected;
};

void PrintTo(const SexCase& c, std::ostream* os) { *os << c.value; }

class SexRule : public testing::TestWithParam<SexCase> {};

TEST_P(SexRule, OnlyOneAndTwoAsRecorded) {
    StudentRow row = clean();
    // Only the number changes, while the Sex text stays "2", so the differing outcomes in the
    // table come from SexValue alone.
    row.SexValue = GetParam().value;
    EXPECT_EQ(kinds(check({row})), GetParam().expected);
}

// The judgement falls on what is left after the upper bits go: 256 leaves 0 and counts as not
// recorded, while -1 leaves neither 0, 1 nor 2 and is an unknown code.
INSTANTIATE_TEST_SUITE_P(
    Values, SexRule,
    testing::Values(SexCase{1, {}}, SexCase{2, {}},
                    // the upper bits are noise the export drops: 257 is written as 1
                    SexCase{257, {}}, SexCase{0, {K::SexNotRecorded}}, SexCase{256, {K::SexNotRecorded}},
                    SexCase{3, {K::UnknownSexCode}}, SexCase{-1, {K::UnknownSexCode}}));

TEST(SexTexts, SayWhatTheFileGets) {
    StudentRow unset = clean(1);
    unset.SexValue = 0;
    StudentRow odd = clean(2);
    // 259 is 256 + 3, so the text must name code 3, the value after the upper bits are dropped,
    // and not 259.
    odd.SexValue = 259;
    EXPECT_EQ(texts(check({unset, odd})), who + "стать не вказано, у файлі буде 2\n" + who +
                                              "невідомий код статі 3 (має бути 1 або 2)\n");
}

// ---- Rows together ------------------------------------------------------------------

TEST(ListedAgain, EveryRepeatOfAnIdNamesWhereItFirstWas) {
    // ID 9 stands in rows 0, 2 and 3. Row 0 is the first listing and gets no finding. Row 2 is
    // labelled with its own class 11А and points back to 11Б.
    const StudentTable table{clean(9, "11Б"), clean(10, "11Б"), clean(9, "11А"), clean(9, "11В")};
    const auto findings = check(table);
    ASSERT_EQ(kinds(findings), (std::vector<K>{K::ListedAgain, K::ListedAgain}));
    EXPECT_EQ(findings[0].row, 2u);
    EXPECT_EQ(findings[0].text,
              "Шевченко Олена Іванівна, клас 11А: той самий учень (ID_C 9) уже є в списку, у класі 11Б");
    EXPECT_EQ(findings[1].row, 3u);
}

// The same pupil twice in one class: a STUD_CLASS row repeated, or two CLASS
// rows whose names clean to one key ("11-А" and "11 А"). Both print two
// certificates for one pupil.
TEST(ListedAgain, TwiceInTheSameClass) {
    // Label and earlier place both read 11А here, so a repeat must be recognised by ID and not by
    // a change of class.
    const StudentTable table{clean(9, "11А"), clean(10, "11А"), clean(9, "11А")};
    const auto findings = check(table);
    ASSERT_EQ(kinds(findings), std::vector<K>{K::ListedAgain});
    EXPECT_EQ(findings[0].row, 2u);
    EXPECT_EQ(findings[0].text,
              "Шевченко Олена Іванівна, клас 11А: той самий учень (ID_C 9) уже є в списку, у класі 11А");
}

// A large roster: each repeat, and only a repeat, names its first row.
// `repeats` are positions in `ids`; each is listed again after the rows.
void expectRepeatsNamed(std::vector<std::int32_t> ids, const std::vector<size_t>& repeats) {
    // Taken before the repeats are appended: rows below this index are first listings, rows from
    // it on are repeats. ids is a by-value parameter because it grows here.
    const size_t unique = ids.size();
    for (size_t first : repeats)
        ids.push_back(ids[first]);
    StudentTable table;
    // Each first listing gets a class of its own, "11-" plus its position, so the class named in a
    // finding proves which row was matched. The repeats all go into 11Я, which would show up if a
    // repeat were matched to an earlier repeat.
    for (size_t i = 0; i < ids.size(); ++i)
        table.push_back(clean(ids[i], i < unique ? "11-" + std::to_string(i) : "11Я"));
    const auto findings = check(table);

    // One finding per repeat and no more also proves that none of the thousands of unique rows was
    // taken for a repeat.
    ASSERT_EQ(findings.size(), repeats.size());
    for (size_t k = 0; k < repeats.size(); ++k) {
        EXPECT_EQ(findings[k].kind, K::ListedAgain);
        // Findings follow table order, so the k-th belongs to the k-th appended row. With 12000
        // unique IDs and position 11999 first in repeats, finding 0 sits at row 12000 and names
        // class 11-11999.
        EXPECT_EQ(findings[k].row, unique + k);
        EXPECT_EQ(findings[k].text, "Шевченко Олена Іванівна, клас 11Я: той самий учень (ID_C " +
                                        std::to_string(ids[repeats[k]]) + ") уже є в списку, у класі 11-" +
                                        std::to_string(repeats[k]));
    }
}

// IDs of every shape, far apart (consecutive, multiples of 65536, negative,
// the extremes).
TEST(ListedAgain, RepeatsAreFoundAmongManyPupilsWithIdsFarApart) {
    // The loops fill positions 0 to 5999, 6000 to 8998 and 8999 to 11997, and the two extremes
    // take 11998 and 11999. The ranges do not overlap, and the largest product, 2999 * 65536 =
    // 196542464, fits in 32 bits. Any change must keep the IDs distinct, or the helper's count of
    // findings fails.
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < 6000; ++i)
        ids.push_back(i);
    for (std::int32_t i = 1; i < 3000; ++i)
        ids.push_back(i * 65536);
    for (std::int32_t i = 1; i < 3000; ++i)
        ids.push_back(-i * 7919);
    ids.push_back(INT32_MIN);
    ids.push_back(INT32_MAX);
    // Picks the edges of the first two ranges, one negative ID and both extremes. These positions
    // depend on the loop bounds above.
    expectRepeatsNamed(ids, {0, 5999, 6000, 8998, 9000, ids.size() - 2, ids.size() - 1});
}

// A school's IDs, close together in no order, some negative: the first
// repeat comes after thousands of new IDs, and every later one must still
// find the row it repeats, the same ID repeated twice included.
TEST(ListedAgain, RepeatsAreFoundAmongManyPupilsWithIdsCloseTogether) {
    std::vector<std::int32_t> ids;
    // 7 and 12000 share no factor, so the remainders run through 0 to 11999 once each in scattered
    // order, giving the IDs -500 to 11499 without a duplicate.
    for (std::int32_t i = 0; i < 12000; ++i)
        ids.push_back((i * 7) % 12000 - 500);
    // Position 0, ID -500, is listed again at rows 12001 and 12003. Both findings must name class
    // 11-0, so the second repeat may not point at the first.
    expectRepeatsNamed(ids, {11999, 0, 6000, 0, 1, 11998});
}

TEST(ListedAgain, NamesakesWithTheirOwnIdAreNoFinding) {
    // Names and even the class are equal for the first two pupils; the differing Id alone keeps
    // them apart.
    EXPECT_TRUE(check({clean(1), clean(2), clean(3, "11Б")}).empty());
}

// The keys become one pupil each, in this order, which decides which class a finding names first.
struct KeysCase {
    std::string label;
    std::vector<std::string> keys;
    std::vector<K> expected;
    std::string text = {};
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.label; }

class ClassKeys : public testing::TestWithParam<KeysCase> {};

TEST_P(ClassKeys, LookAlikeOnlyWhenOnlyLookalikesOrBlanksDiffer) {
    StudentTable table;
    // The table's size plus one gives each row a fresh Id, so no ListedAgain finding can join the
    // expected kinds.
    for (const auto& key : GetParam().keys)
        table.push_back(clean(static_cast<std::int32_t>(table.size()) + 1, key));
    const auto findings = check(table);
    EXPECT_EQ(kinds(findings), GetParam().expected) << texts(findings);
    if (!GetParam().text.empty()) {
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].text, GetParam().text);
    }
}

// A finding comes when a class key first appears and matches an earlier one once blanks and
// lookalike letters are set aside. Three spellings therefore give two findings, and further rows
// of a known key add none. The key 11-фiз also earns MixedScripts for itself, but a blank in a key
// is not reported as StrayBlanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassKeys,
    testing::Values(
        KeysCase{"LatinA", {"11A", "11А"}, {K::LookalikeClasses},
                 "Класи «11A» і «11А» для людини однакові: різняться лише схожими літерами; латинські літери у «11A»: A"},
        KeysCase{"LatinIInAWord", {"11-фiз", "11-фіз"}, {K::MixedScripts, K::LookalikeClasses}},
        KeysCase{"Blanks", {"11А", "11А ", "11 А"}, {K::LookalikeClasses, K::LookalikeClasses}},
        KeysCase{"BlanksOnlyText", {"11А", "11А "}, {K::LookalikeClasses},
                 "Класи «11А» і «11А » для людини однакові: різняться лише пробілами"},
        KeysCase{"BlanksAndLetters", {"11 A", "11А"}, {K::LookalikeClasses},
                 "Класи «11 A» і «11А» для людини однакові: різняться лише схожими літерами й пробілами; латинські "
                 "літери у «11 A»: A"},
        KeysCase{"LaterRowsOfAKnownClassAreQuiet", {"11A", "11А", "11A", "11А"}, {K::LookalikeClasses}},
        KeysCase{"DifferentLetters", {"11А", "11Б", "11В"}, {}},
        KeysCase{"CaseIsNoLookalike", {"11А", "11а"}, {}},
        KeysCase{"LatinBIsNotCyrillicBe", {"11B", "11Б"}, {}}),
    [](const auto& info) { return info.param.label; });

// Every Latin letter a person takes for a Cyrillic one, in a class key
// beside the key with the Cyrillic letter, in either order.
TEST(ClassKeys, EveryLookalikeLetterMakesLookalikeClasses) {
    // The first of each pair is Latin and the second Cyrillic, though they look the same here.
    // Latin B is paired with Cyrillic В, which it resembles, and not with Б.
    const std::pair<std::string, std::string> lookalikes[] = {
        {"a", "а"}, {"c", "с"}, {"e", "е"}, {"i", "і"}, {"o", "о"}, {"p", "р"}, {"x", "х"},
        {"y", "у"}, {"A", "А"}, {"B", "В"}, {"C", "С"}, {"E", "Е"}, {"H", "Н"}, {"I", "І"},
        {"K", "К"}, {"M", "М"}, {"O", "О"}, {"P", "Р"}, {"T", "Т"}, {"X", "Х"}};
    for (const auto& [latin, cyrillic] : lookalikes) {
        for (const bool latinFirst : {true, false}) {
            const std::string latinKey = "11" + latin, cyrillicKey = "11" + cyrillic;
            const std::string first = latinFirst ? latinKey : cyrillicKey, second = latinFirst ? cyrillicKey : latinKey;
            const auto findings = check({clean(1, first), clean(2, second)});
            ASSERT_EQ(kinds(findings), std::vector<K>{K::LookalikeClasses}) << latin << " " << texts(findings);
            // The classes are quoted in table order, but the closing part must point at the key
            // with the Latin letter whichever came first.
            EXPECT_EQ(findings[0].text, "Класи «" + first + "» і «" + second +
                                            "» для людини однакові: різняться лише схожими літерами; латинські "
                                            "літери у «" + latinKey + "»: " + latin);
        }
    }
}

TEST(NoClassName, EachLeftOutPupilIsNamed) {
    StudentRow unnamed = clean(2, "");
    // A surname of its own makes the text prove that the finding names the left-out pupil and not
    // the one in row 0.
    unnamed.Fam = "Ємець";
    const auto findings = check({clean(1), unnamed});
    ASSERT_EQ(kinds(findings), std::vector<K>{K::NoClassName});
    EXPECT_EQ(findings[0].row, 1u);
    EXPECT_EQ(findings[0].text, "Ємець Олена Іванівна, клас без назви: учня не включено до файлу");
}

TEST(NoPupils, SaysHowManyRowsCarryTheSemesterAndWhereThePupilsAre) {
    const std::string none = "У файлі немає жодного учня: паралель 11, семестр 43 (найбільший ID_C_SEM у CONTACTS; "
                             "записів учнів із ним: 1)";
    // The first number is how many records carry the semester asked for; the pair is an earlier
    // semester and its record count. Here that gives 1 record for semester 43 and 57 for semester
    // 31.
    SemesterCounts stray{1, std::make_pair(31, size_t{57})};
    EXPECT_EQ(CheckRoster(roster({}), "11", 43, "АБ", &stray)[0].text,
              none + "; учні паралелі 11 є в ранішому семестрі 31 (записів: 57)");
    // Without an earlier semester the sentence ends after the bracket. Passing no counts at all
    // drops the bracket too, as the next test shows.
    SemesterCounts nowhere{1, std::nullopt};
    EXPECT_EQ(CheckRoster(roster({}), "11", 43, "АБ", &nowhere)[0].text, none);
    // Only the no-pupils finding says it.
    EXPECT_TRUE(CheckRoster(roster({clean()}), "11", 43, "АБ", &stray).empty());
}

TEST(NoPupils, NamesGradeAndSemesterWhetherTheRosterIsEmptyOrAllLeftOut) {
    const auto empty = CheckRoster(roster({}), "9", 41, "АБ");
    ASSERT_EQ(kinds(empty), std::vector<K>{K::NoPupils});
    EXPECT_EQ(empty[0].text, "У файлі немає жодного учня: паралель 9, семестр 41");
    EXPECT_EQ(empty[0].row, std::nullopt);

    // The only pupil has no class name, so no one reaches the file: the finding on the whole
    // export comes first, then the one on the row.
    EXPECT_EQ(kinds(check({clean(1, "")})), (std::vector<K>{K::NoPupils, K::NoClassName}));
}

// The series goes into the file as given, invalid bytes as U+FFFD; each
// case says what the check makes of it.
struct SeriesCase {
    std::string label;
    std::string seriya;
    std::vector<std::string> texts;  // the findings, in order; none for a good series
};

void PrintTo(const SeriesCase& c, std::ostream* os) { *os << c.label; }

class SeriesRules : public testing::TestWithParam<SeriesCase> {};

TEST_P(SeriesRules, NameWhatIsWrong) {
    // The one pupil is clean, so whatever is found must concern the series.
    const auto findings = check({clean()}, GetParam().seriya);
    std::vector<std::string> got;
    for (const auto& f : findings) {
        EXPECT_TRUE(f.kind == K::NoSeries || f.kind == K::DamagedSeries) << f.text;
        // The series belongs to the whole export, so its findings carry no row.
        EXPECT_EQ(f.row, std::nullopt);
        got.push_back(f.text);
    }
    EXPECT_EQ(got, GetParam().texts);
}

const std::string noSeries = "Серію додатка до свідоцтва не вказано: у файлі вона порожня";

// Shared by SeriesRules and the test of a series left empty on purpose. Blanks alone count as no
// series, while a lone tab is a damaged one. Latin letters pass, since the alphabet of a series is
// not judged. D2 CD makes two groups because CD cannot continue the sequence that D2 starts.
const SeriesCase seriesCases[] = {
        SeriesCase{"Given", "ТН", {}},
        SeriesCase{"LatinLetters", "AB", {}},
        SeriesCase{"Empty", "", {noSeries}},
        SeriesCase{"Blank", " ", {noSeries}},
        SeriesCase{"NoBreakSpaces", "\u00A0\u00A0", {noSeries}},
        SeriesCase{"InvalidBytes", "\xD2\xCD",
                   {"Серія додатка до свідоцтва «��» не є текстом UTF-8: у файлі пошкоджені байти стануть знаками "
                    "«�», по одному на групу: D2; CD"}},
        SeriesCase{"InvalidByteAmongLetters", "Т\xFFН",
                   {"Серія додатка до свідоцтва «Т�Н» не є текстом UTF-8: у файлі байт FF стане знаком «�»"}},
        // A character broken off after its second byte is one U+FFFD in the
        // file, not two.
        SeriesCase{"CharacterCutShort", "Т\xE2\x80Н",
                   {"Серія додатка до свідоцтва «Т�Н» не є текстом UTF-8: у файлі байти E2 80 стануть одним знаком "
                    "«�»"}},
        // A surrogate's bytes start no character that could be: each byte
        // is a group of its own.
        SeriesCase{"Surrogate", "\xED\xA0\x80",
                   {"Серія додатка до свідоцтва «���» не є текстом UTF-8: у файлі пошкоджені байти стануть знаками "
                    "«�», по одному на групу: ED; A0; 80"}},
        SeriesCase{"Tab", "ТН\t", {"Серія додатка до свідоцтва «ТН�»: недрукований символ (табуляція)"}},
        SeriesCase{"LineBreaks", "Т\r\nН",
                   {"Серія додатка до свідоцтва «Т��Н»: недруковані символи (повернення каретки, перенесення "
                    "рядка)"}},
        SeriesCase{"TabOnly", "\t", {"Серія додатка до свідоцтва «�»: недрукований символ (табуляція)"}},
        SeriesCase{"InvalidAndTab", "\xFF\t",
                   {"Серія додатка до свідоцтва «��» не є текстом UTF-8: у файлі байт FF стане знаком «�»",
                    "Серія додатка до свідоцтва «��»: недрукований символ (табуляція)"}}};

INSTANTIATE_TEST_SUITE_P(Cases, SeriesRules, testing::ValuesIn(seriesCases),
                         [](const auto& info) { return info.param.label; });

// A series given empty on purpose (talviron-export --series ""): the school
// has none, so only the empty series goes unnamed; blanks or damage in a
// series that is there are still found.
TEST(CheckRoster, NoSeriesMeantSilencesOnlyTheEmptySeries) {
    // Runs the whole table again with the last argument set to true. Just the entry whose series
    // is "" loses its finding; the one with a single blank must still report noSeries.
    for (const SeriesCase& c : seriesCases) {
        std::vector<std::string> got;
        for (const auto& f : CheckRoster(roster({clean()}), "11", 42, c.seriya, nullptr, true))
            got.push_back(f.text);
        EXPECT_EQ(got, c.seriya.empty() ? std::vector<std::string>{} : c.texts) << c.label;
    }
}

// What the finding says of a damaged series is what the file holds: the
// series it quotes is the one written into the document, and it names one
// group of bytes for each U+FFFD that the damage left there.
TEST(SeriesRules, DamageIsDescribedAsTheFileHoldsIt) {
    // A fixed seed lets a failure be repeated with the same standard library. The distributions
    // may draw other values in another library, so nothing below depends on particular strings.
    std::mt19937 random(20261216);
    // Letters, and bytes that start or continue sequences, so that near
    // misses are common; nothing the file would escape, and nothing that
    // forms a character the finding shows as «�» because it does not print
    // (C2 80 to C2 9F, E2 80 8F).
    const std::string alphabet = "aТ\x80\x90\x9f\xa0\xbf\xc0\xd0\xdf\xe0\xe2\xed\xef\xf0\xf4\xf5\xff";
    // Both bounds are inclusive, hence size() - 1. The length starts at 1, so the series is not
    // empty.
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(1, 10);
    const std::string quoteStart = "Серія додатка до свідоцтва «";
    const std::string quoteEnd = "» не є текстом UTF-8: у файлі ";
    const StudentTable table{clean()};
    for (int round = 0; round < 5000; ++round) {
        std::string seriya(length(random), ' ');
        for (char& c : seriya)
            c = alphabet[pick(random)];
        std::int32_t first = 0;
        const std::string document = test::documentText(table, GroupClasses(table), seriya, false, first);
        // Parsing the document back undoes JSON escaping, so written is the string a reader of the
        // file would get.
        const std::string written = nlohmann::json::parse(document)["11А"]["1"]["seriya"].get<std::string>();
        const auto replaced = [&] {
            size_t n = 0;
            // U+FFFD is the three bytes EF BF BD, so the search resumes 3 bytes further on. BD is
            // not in the alphabet, so the sign cannot be drawn by chance and each one counted
            // stands for damage.
            for (size_t at = written.find("\xEF\xBF\xBD"); at != std::string::npos; at = written.find("\xEF\xBF\xBD", at + 3))
                ++n;
            return n;
        }();

        const auto findings = check(table, seriya);
        // The kind alone is not enough: control characters are reported as DamagedSeries too, and
        // only the text about UTF-8 tells the two apart.
        const auto damaged = std::find_if(findings.begin(), findings.end(), [&](const Finding& f) {
            return f.kind == K::DamagedSeries && f.text.find(quoteEnd) != std::string::npos;
        });
        const std::string label = ::testing::PrintToString(seriya);
        // Bytes that happen to form valid text must bring no damage finding. The round ends here
        // because there is nothing to dereference below.
        if (replaced == 0) {
            EXPECT_EQ(damaged, findings.end()) << label;
            continue;
        }
        ASSERT_NE(damaged, findings.end()) << label;
        const std::string& text = damaged->text;
        // rfind with position 0 tests whether the text starts with quoteStart; substr below
        // depends on that.
        ASSERT_EQ(text.rfind(quoteStart, 0), 0u) << text;
        const size_t end = text.find(quoteEnd);
        EXPECT_EQ(text.substr(quoteStart.size(), end - quoteStart.size()), written) << label;
        const std::string what = text.substr(end + quoteEnd.size());
        // Damage in a single group is told without a list, so no ": " remains once quoteEnd is cut
        // off. Several groups are listed after ": " with semicolons between them: "ED; A0; 80" has
        // two semicolons and so three groups.
        const size_t groups = what.rfind(": ") == std::string::npos
                                  ? 1
                                  : 1 + static_cast<size_t>(std::count(what.begin(), what.end(), ';'));
        EXPECT_EQ(groups, replaced) << text;
    }
}

// Each row adds its own findings: a has no class, b no recorded sex, c a lookalike class and a
// mixed surname, d the Id of b and an empty first name. The empty series comes before them all.
// Within a row, the class finding precedes the name findings, and so does the repeat.
TEST(CheckRoster, WholeExportFirstThenRowsInTableOrder) {
    StudentRow a = clean(1, "");
    StudentRow b = clean(2, "11A");
    b.SexValue = 0;
    StudentRow c = clean(3, "11А");
    c.Fam = "Шевчeнко";
    StudentRow d = clean(2, "11А");
    d.Name = "";
    const auto findings = CheckRoster(roster({a, b, c, d}), "11", 42, "");
    EXPECT_EQ(kinds(findings), (std::vector<K>{K::NoSeries, K::NoClassName, K::SexNotRecorded, K::LookalikeClasses,
                                               K::MixedScripts, K::ListedAgain, K::EmptyName}))
        << texts(findings);
    std::vector<std::optional<size_t>> rows;
    for (const auto& f : findings)
        rows.push_back(f.row);
    // Rows 2 and 3 appear twice because each has two findings; the kinds and rows lists are read
    // side by side.
    EXPECT_EQ(rows, (std::vector<std::optional<size_t>>{std::nullopt, 0, 1, 2, 2, 3, 3}));
}

TEST(CheckRoster, SpoiltPupilIsLabelledByWhatCanBeRead) {
    StudentRow row = clean();
    row.Fam = " Шев\tченко ";
    row.Name = "";
    row.Otch = "";
    const auto findings = check({row});
    ASSERT_FALSE(findings.empty());
    for (const auto& f : findings)
        EXPECT_EQ(f.text.rfind("Шев�ченко, клас 11А: ", 0), 0u) << f.text;

    // With all three parts empty there is nothing to call the pupil by, so a fixed phrase takes
    // the name's place. The surname is checked before the first name, which makes its finding the
    // first.
    row.Fam = "";
    ASSERT_FALSE(check({row}).empty());
    EXPECT_EQ(check({row})[0].text, "(без прізвища й імені), клас 11А: порожнє прізвище");
}

// ---- Counts per kind -----------------------------------------------------------------

TEST(CountByKind, EveryKindPresentOnceInTheOrderOfKindsWithItsCount) {
    StudentRow unset = clean(1);
    unset.SexValue = 0;
    StudentRow blank = clean(2);
    blank.Fam = "Шевченко ";
    blank.SexValue = 0;
    // unset is listed twice on purpose: the third row repeats Id 1, giving one ListedAgain, and
    // brings the count of missing sex to 3. The blank after the surname and the empty series add
    // one each.
    const auto findings = CheckRoster(roster({unset, blank, unset}), "11", 42, "");
    const auto counts = CountByKind(findings);
    std::vector<std::string> lines;
    for (const auto& c : counts)
        lines.push_back(KindCountText(c));
    EXPECT_EQ(lines, (std::vector<std::string>{"Серію не вказано — 1", "Учень у списку двічі — 1",
                                               "Зайві пробіли — 1", "Стать не вказано — 3"}))
        << texts(findings);
    // Kinds without findings get no entry, so no findings means no lines rather than a row of
    // zeros.
    EXPECT_TRUE(CountByKind({}).empty());
}

// Every kind has a title of its own: a group heading never repeats another.
TEST(FindingKindTitle, EveryKindItsOwn) {
    std::vector<std::string> titles;
    // Relies on the kinds being numbered from 0 without gaps up to UnknownSexCode. A kind declared
    // after that one is not covered until this bound is moved.
    for (int k = 0; k <= static_cast<int>(K::UnknownSexCode); ++k) {
        const std::string title = FindingKindTitle(static_cast<K>(k));
        EXPECT_NE(title, "Інше") << k;
        // Counts among the titles gathered so far, so the title is added only after the
        // comparison; otherwise it would match itself.
        EXPECT_EQ(std::count(titles.begin(), titles.end(), title), 0) << title;
        titles.push_back(title);
    }
}

}  // namespace
}  // namespace talviron::exporter
