#include "export/ExportChanges.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <unordered_map>

namespace talviron::exporter {

namespace {

constexpr std::uint32_t None = ExportedPupils::None;

// How a pupil of the new file found its pupil of the previous one.
enum class Pairing : std::uint8_t { None, Kept, Moved, Renamed };

std::uint64_t identity(const ExportedPupils& pupils, size_t i) {
    const std::hash<std::string_view> hash;
    std::uint64_t h = hash(pupils.fam(i));
    for (const std::string_view part : {pupils.name(i), pupils.otch(i)})
        h ^= hash(part) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

bool sameIdentity(const ExportedPupils& a, size_t i, const ExportedPupils& b, size_t j) {
    return a.fam(i) == b.fam(j) && a.name(i) == b.name(j) && a.otch(i) == b.otch(j);
}

// A renamed pupil keeps two of the three names: a new surname after a
// marriage, a first name or patronymic set right. Two pupils who share no
// two names are two pupils, even in the same place.
bool twoNamesAlike(const ExportedPupils& a, size_t i, const ExportedPupils& b, size_t j) {
    return (a.fam(i) == b.fam(j)) + (a.name(i) == b.name(j)) + (a.otch(i) == b.otch(j)) >= 2;
}

std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty() || text.size() > 18 || text.front() == '+')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string name(const ExportedPupils& pupils, size_t i) {
    return PupilName(pupils.fam(i), pupils.name(i), pupils.otch(i));
}

class Comparison {
public:
    Comparison(const ExportedPupils& before, const ExportedPupils& after)
        : before_(before), after_(after), oldOf_(after.size(), None), newOf_(before.size(), None),
          pairing_(after.size(), Pairing::None), classNow_(before.classCount(), None) {
        for (std::uint32_t c = 0; c < before.classCount(); ++c)
            classNow_[c] = after.findClass(before.classKey(c));
    }

    ExportChanges run() {
        pairByName();
        pairRenamed();
        ExportChanges changes;
        changes.pupilsBefore = before_.size();
        changes.pupilsAfter = after_.size();
        countClasses(changes);
        listPupils(changes);
        return changes;
    }

private:
    void pair(size_t n, size_t o, Pairing how) {
        oldOf_[n] = static_cast<std::uint32_t>(o);
        newOf_[o] = static_cast<std::uint32_t>(n);
        pairing_[n] = how;
    }

    bool inPlace(size_t o, size_t n) const { return classNow_[before_.classOf(o)] == after_.classOf(n); }

    // Pupils of the same three names, sorted by them (by their hash, and the
    // few that share a hash compared whole), then paired: in the same class
    // first, so that namesakes in two classes both stay where they are.
    void pairByName() {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> olds(before_.size()), news(after_.size());
        for (size_t o = 0; o < olds.size(); ++o)
            olds[o] = {identity(before_, o), static_cast<std::uint32_t>(o)};
        for (size_t n = 0; n < news.size(); ++n)
            news[n] = {identity(after_, n), static_cast<std::uint32_t>(n)};
        std::sort(olds.begin(), olds.end());
        std::sort(news.begin(), news.end());
        size_t i = 0, j = 0;
        while (i < olds.size() && j < news.size()) {
            if (olds[i].first < news[j].first) {
                ++i;
            } else if (news[j].first < olds[i].first) {
                ++j;
            } else {
                size_t i2 = i, j2 = j;
                while (i2 < olds.size() && olds[i2].first == olds[i].first)
                    ++i2;
                while (j2 < news.size() && news[j2].first == news[j].first)
                    ++j2;
                for (const bool sameClass : {true, false}) {
                    for (size_t b = j; b < j2; ++b) {
                        const size_t n = news[b].second;
                        if (oldOf_[n] != None)
                            continue;
                        for (size_t a = i; a < i2; ++a) {
                            const size_t o = olds[a].second;
                            if (newOf_[o] == None && inPlace(o, n) == sameClass &&
                                sameIdentity(before_, o, after_, n)) {
                                pair(n, o, sameClass ? Pairing::Kept : Pairing::Moved);
                                break;
                            }
                        }
                    }
                }
                i = i2;
                j = j2;
            }
        }
    }

    // One removed and one added at the same class and position: one pupil
    // whose name changed.
    void pairRenamed() {
        std::unordered_map<std::string, std::uint32_t> place;
        const auto key = [](std::uint32_t classNumber, std::string_view position) {
            std::string k(reinterpret_cast<const char*>(&classNumber), sizeof classNumber);
            k += position;
            return k;
        };
        for (size_t o = 0; o < before_.size(); ++o) {
            const std::uint32_t now = classNow_[before_.classOf(o)];
            if (newOf_[o] == None && now != None)
                place.emplace(key(now, before_.position(o)), static_cast<std::uint32_t>(o));
        }
        if (place.empty())
            return;
        for (size_t n = 0; n < after_.size(); ++n) {
            if (oldOf_[n] != None)
                continue;
            const auto found = place.find(key(after_.classOf(n), after_.position(n)));
            if (found == place.end() || !twoNamesAlike(before_, found->second, after_, n))
                continue;
            pair(n, found->second, Pairing::Renamed);
            place.erase(found);
        }
    }

    void countClasses(ExportChanges& changes) const {
        std::vector<size_t> before(before_.classCount()), after(after_.classCount());
        for (size_t o = 0; o < before_.size(); ++o)
            ++before[before_.classOf(o)];
        for (size_t n = 0; n < after_.size(); ++n)
            ++after[after_.classOf(n)];
        std::vector<size_t> beforeOfNew(after_.classCount());
        for (std::uint32_t c = 0; c < before_.classCount(); ++c)
            if (classNow_[c] != None)
                beforeOfNew[classNow_[c]] = before[c];
        for (std::uint32_t c = 0; c < after_.classCount(); ++c)
            changes.classes.push_back({after_.classKey(c), beforeOfNew[c], after[c]});
        for (std::uint32_t c = 0; c < before_.classCount(); ++c)
            if (classNow_[c] == None)
                changes.classes.push_back({before_.classKey(c), before[c], 0});
    }

    void listPupils(ExportChanges& changes) const {
        for (size_t n = 0; n < after_.size(); ++n)
            if (pairing_[n] == Pairing::None)
                changes.pupils.push_back({PupilChange::Kind::Added, name(after_, n), {}, after_.classKey(after_.classOf(n)), {}, {}, {}});
        changes.added = changes.pupils.size();
        for (size_t o = 0; o < before_.size(); ++o)
            if (newOf_[o] == None)
                changes.pupils.push_back(
                    {PupilChange::Kind::Removed, name(before_, o), {}, before_.classKey(before_.classOf(o)), {}, {}, {}});
        changes.removed = changes.pupils.size() - changes.added;

        // Series changes by their two values: the series is typed once for a
        // whole export, so a new one changes every pupil alike.
        std::map<std::pair<std::string_view, std::string_view>, size_t> seriesCount;
        std::vector<std::pair<std::string_view, std::string_view>> seriesOrder;
        size_t paired = 0;
        std::vector<PupilChange> moved, inPlace;
        Runs runs(changes.numbers);
        for (size_t n = 0; n < after_.size(); ++n) {
            if (pairing_[n] == Pairing::None)
                continue;
            ++paired;
            const size_t o = oldOf_[n];
            bool changed = pairing_[n] == Pairing::Renamed;
            PupilChange change{pairing_[n] == Pairing::Moved      ? PupilChange::Kind::Moved
                               : pairing_[n] == Pairing::Renamed ? PupilChange::Kind::Renamed
                                                                 : PupilChange::Kind::Changed,
                               name(after_, n),
                               pairing_[n] == Pairing::Renamed ? name(before_, o) : std::string(),
                               after_.classKey(after_.classOf(n)),
                               pairing_[n] == Pairing::Moved ? before_.classKey(before_.classOf(o)) : std::string(),
                               {},
                               {}};
            if (before_.sex(o) != after_.sex(n)) {
                change.sex.emplace(before_.sex(o), after_.sex(n));
                changed = true;
            }
            if (before_.seriya(o) != after_.seriya(n)) {
                const std::pair key(before_.seriya(o), after_.seriya(n));
                if (seriesCount[key]++ == 0)
                    seriesOrder.push_back(key);
                changed = true;
            }
            // Numbers, unless the same.
            const std::string_view was = before_.rnum(o), is = after_.rnum(n);
            const auto wasNumber = number(was), isNumber = number(is);
            // Numbers run on through the file, so a pupil who is n-th now and
            // was o-th moved by n - o for no fault of their own.
            const bool followsFromPlace = wasNumber && isNumber &&
                                          *isNumber - *wasNumber == static_cast<std::int64_t>(n) - static_cast<std::int64_t>(o);
            if (pairing_[n] == Pairing::Moved) {
                // A moved pupil's number is part of the move, unless it
                // changed otherwise too; the runs go on past it.
                if (was != is && !followsFromPlace) {
                    change.number.emplace(was, is);
                    changed = true;
                }
            } else if (was == is) {
                runs.interrupt();
            } else if (wasNumber && isNumber) {
                runs.add(NumberRun::Kind::MovedBy, *isNumber - *wasNumber, was, is, change);
                changed |= !followsFromPlace;
            } else if (was.empty() && isNumber) {
                runs.add(NumberRun::Kind::Appeared, 0, was, is, change);
                changed = true;
            } else if (wasNumber && is.empty()) {
                runs.add(NumberRun::Kind::Gone, 0, was, is, change);
                changed = true;
            } else {
                runs.interrupt();
                change.number.emplace(was, is);
                changed = true;
            }
            changes.changed += changed;
            if (pairing_[n] == Pairing::Moved) {
                ++changes.moved;
                moved.push_back(std::move(change));
            } else if (pairing_[n] == Pairing::Renamed || change.sex || change.number) {
                inPlace.push_back(std::move(change));
            }
        }
        runs.finish();
        for (PupilChange& change : moved)
            changes.pupils.push_back(std::move(change));
        for (PupilChange& change : inPlace)
            changes.pupils.push_back(std::move(change));
        for (const auto& key : seriesOrder) {
            const size_t count = seriesCount[key];
            changes.series.push_back({std::string(key.first), std::string(key.second), count, count == paired});
        }
    }

    // Number changes of pupils in place, gathered into runs.
    class Runs {
    public:
        explicit Runs(std::vector<NumberRun>& out) : out_(out) {}
        void add(NumberRun::Kind kind, std::int64_t by, std::string_view was, std::string_view is,
                 const PupilChange& pupil) {
            if (open_ && out_.back().kind == kind && out_.back().by == by) {
                NumberRun& run = out_.back();
                run.lastBefore = was;
                run.lastAfter = is;
                ++run.pupils;
                return;
            }
            interrupt();
            out_.push_back({kind, by, std::string(was), std::string(was), std::string(is), std::string(is), 1, false,
                            pupil.who, pupil.classKey});
            open_ = true;
        }
        // A pupil in place whose number did not change this way.
        void interrupt() {
            if (open_ && out_.back().pupils > 1) {
                out_.back().who.clear();
                out_.back().classKey.clear();
            }
            open_ = false;
        }
        void finish() {
            if (open_)
                out_.back().toTheEnd = true;
            interrupt();
        }

    private:
        std::vector<NumberRun>& out_;
        bool open_ = false;
    };

    const ExportedPupils& before_;
    const ExportedPupils& after_;
    std::vector<std::uint32_t> oldOf_;   // by new pupil
    std::vector<std::uint32_t> newOf_;   // by old pupil
    std::vector<Pairing> pairing_;       // by new pupil
    std::vector<std::uint32_t> classNow_;  // by old class: the same key's class in the new file
};

// ---- Texts ---------------------------------------------------------------------

std::string count(size_t n) {
    return std::to_string(n);
}

// "1 учень", "3 учні", "25 учнів".
std::string pupilsUk(size_t n) {
    const size_t last = n % 10, lastTwo = n % 100;
    const char* word = last == 1 && lastTwo != 11                               ? "учень"
                       : last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? "учні"
                                                                                  : "учнів";
    return count(n) + " " + word;
}

// With its sign, a true minus for the minus.
std::string signedNumber(std::int64_t n) {
    return n < 0 ? "\u2212" + std::to_string(-n) : "+" + std::to_string(n);
}

std::string range(const std::string& first, const std::string& last) {
    return first == last ? first : first + "\u2013" + last;
}

void line(std::string& text, const std::string& l) {
    text += l;
    text += '\n';
}

std::string beforeAfter(const std::pair<std::string, std::string>& values) {
    return values.first + " \u2192 " + values.second;
}

// What else changed about a pupil, after the pupil: "стать 2 → 1".
std::string details(const PupilChange& change) {
    std::string text;
    if (change.sex)
        text += "стать " + beforeAfter(*change.sex);
    if (change.number)
        text += (text.empty() ? "" : ", ") + std::string("реєстраційний номер ") +
                (change.number->first.empty() ? "(немає)" : change.number->first) + " \u2192 " +
                (change.number->second.empty() ? "(немає)" : change.number->second);
    return text;
}

}  // namespace

size_t ExportChanges::classesAdded() const {
    return static_cast<size_t>(
        std::count_if(classes.begin(), classes.end(), [](const ClassCount& c) { return c.before == 0 && c.after > 0; }));
}

size_t ExportChanges::classesRemoved() const {
    return static_cast<size_t>(
        std::count_if(classes.begin(), classes.end(), [](const ClassCount& c) { return c.after == 0; }));
}

bool ExportChanges::any() const {
    return added + removed + moved + changed > 0 || !numbers.empty() || !series.empty() ||
           std::any_of(classes.begin(), classes.end(), [](const ClassCount& c) { return c.before != c.after; });
}

ExportChanges CompareExports(const ExportedPupils& before, const ExportedPupils& after) {
    return Comparison(before, after).run();
}

PreviousComparison ComparePrevious(PreviousFile previous, const StudentTable& table, const Grouping& grouping,
                                   std::string_view seriya, bool numberingOn, std::int32_t firstRegNumber) {
    PreviousComparison comparison;
    switch (previous.state) {
    case PreviousFile::State::Missing:
        comparison.outcome = PreviousComparison::Outcome::NoPreviousFile;
        return comparison;
    case PreviousFile::State::NotComparable:
        comparison.outcome = PreviousComparison::Outcome::NotComparable;
        comparison.why = std::move(previous.why);
        return comparison;
    case PreviousFile::State::Read:
        break;
    }
    try {
        const ExportedPupils now = FromRoster(table, grouping, seriya, numberingOn, firstRegNumber);
        comparison.changes = CompareExports(previous.pupils, now);
        comparison.outcome = PreviousComparison::Outcome::Compared;
    } catch (const std::exception& e) {
        comparison = {};
        comparison.outcome = PreviousComparison::Outcome::NotComparable;
        comparison.why = {NotComparableReason::Failed, 0, e.what()};
    }
    return comparison;
}

std::string PupilName(std::string_view fam, std::string_view name, std::string_view otch) {
    std::string text;
    for (const std::string_view part : {fam, name, otch}) {
        if (part.empty())
            continue;
        if (!text.empty())
            text += ' ';
        text += part;
    }
    return text;
}

std::string ChangesHeadline(const ExportChanges& changes) {
    std::string parts;
    const auto add = [&parts](const std::string& part) { parts += (parts.empty() ? "" : ", ") + part; };
    if (changes.added > 0)
        add("+" + count(changes.added));
    if (changes.removed > 0)
        add("\u2212" + count(changes.removed));
    if (changes.moved > 0)
        add("перейшли до іншого класу: " + count(changes.moved));
    if (changes.changed > 0)
        add("змінено: " + count(changes.changed));
    if (parts.empty())
        parts = "учні ті самі";
    return "Порівняно з попереднім файлом: " + parts;
}

std::string ChangesText(const ExportChanges& changes) {
    std::string text;
    text.reserve(64 * (changes.pupils.size() + changes.classes.size() + changes.numbers.size() + 8));
    line(text, "Учнів було " + count(changes.pupilsBefore) + ", тепер " + count(changes.pupilsAfter) + ".");
    for (const ClassCount& c : changes.classes) {
        if (c.before == 0 && c.after > 0)
            line(text, "Новий клас " + c.key + ": " + pupilsUk(c.after) + ".");
        else if (c.after == 0)
            line(text, "Класу " + c.key + " більше немає (було " + pupilsUk(c.before) + ").");
    }

    const auto section = [&text](const std::string& heading) {
        text += '\n';
        line(text, heading);
    };
    using Kind = PupilChange::Kind;
    const auto each = [&changes](Kind kind, const auto& write) {
        for (const PupilChange& change : changes.pupils)
            if (change.kind == kind)
                write(change);
    };
    if (changes.added > 0) {
        section("Додано (" + count(changes.added) + "):");
        each(Kind::Added, [&](const PupilChange& c) { line(text, c.who + ", клас " + c.classKey); });
    }
    if (changes.removed > 0) {
        section("Вилучено (" + count(changes.removed) + "):");
        each(Kind::Removed, [&](const PupilChange& c) { line(text, c.who + ", клас " + c.classKey); });
    }
    if (changes.moved > 0) {
        section("Перейшли до іншого класу (" + count(changes.moved) + "):");
        each(Kind::Moved, [&](const PupilChange& c) {
            const std::string more = details(c);
            line(text, c.who + ": клас " + c.formerClass + " \u2192 " + c.classKey + (more.empty() ? "" : "; " + more));
        });
    }
    if (changes.changed > 0) {
        section("Змінено (" + count(changes.changed) + "):");
        for (const PupilChange& c : changes.pupils) {
            const std::string more = details(c);
            if (c.kind == Kind::Renamed)
                line(text, c.formerName + " \u2192 " + c.who + ", клас " + c.classKey + (more.empty() ? "" : ": " + more));
            else if (c.kind == Kind::Changed)
                line(text, c.who + ", клас " + c.classKey + ": " + more);
        }
        for (const SeriesChange& s : changes.series)
            line(text, "Серія " + (s.before.empty() ? std::string("(порожня)") : s.before) + " \u2192 " +
                           (s.after.empty() ? std::string("(порожня)") : s.after) + ": " +
                           (s.everyPupil ? "усі учні (" + count(s.pupils) + ")" : pupilsUk(s.pupils)));
    }
    if (!changes.numbers.empty()) {
        section("Реєстраційні номери:");
        for (const NumberRun& run : changes.numbers) {
            switch (run.kind) {
            case NumberRun::Kind::MovedBy:
                if (run.toTheEnd)
                    line(text, "з " + run.firstBefore + " і далі зсунулися на " + signedNumber(run.by) + " (тепер з " +
                                   run.firstAfter + ")");
                else if (run.pupils == 1)
                    line(text, run.firstBefore + " \u2192 " + run.firstAfter + ": " + run.who + ", клас " + run.classKey);
                else
                    line(text, range(run.firstBefore, run.lastBefore) + " зсунулися на " + signedNumber(run.by) +
                                   " (тепер " + range(run.firstAfter, run.lastAfter) + ")");
                break;
            case NumberRun::Kind::Appeared:
                line(text, "з\u2019явилися: " + range(run.firstAfter, run.lastAfter) + " (" + pupilsUk(run.pupils) + ")");
                break;
            case NumberRun::Kind::Gone:
                line(text, "зникли: були " + range(run.firstBefore, run.lastBefore) + " (" + pupilsUk(run.pupils) + ")");
                break;
            }
        }
    }
    section("Учнів у класах (було \u2192 тепер):");
    for (const ClassCount& c : changes.classes)
        line(text, c.key + ": " + count(c.before) + " \u2192 " + count(c.after));
    return text;
}

std::string NotComparableText(const NotComparable& why) {
    const std::string at = " (байт " + std::to_string(why.at + 1) + ")";
    std::string text = "Попередній файл не порівняно: ";
    switch (why.reason) {
    case NotComparableReason::CannotOpen:
        text += "його не вдалося прочитати";
        if (!why.detail.empty())
            text += " (" + why.detail + ")";
        break;
    case NotComparableReason::NotAFile: text += "під цією назвою не звичайний файл"; break;
    case NotComparableReason::TooLarge: text += "він завеликий для файлу експорту"; break;
    case NotComparableReason::Empty: text += "він порожній"; break;
    case NotComparableReason::NotJson: text += "це не JSON або файл обірваний" + at; break;
    case NotComparableReason::NotAnExport: text += "це не файл експорту учнів" + at; break;
    case NotComparableReason::Failed:
        text += "порівняння не вдалося";
        if (!why.detail.empty())
            text += " (" + why.detail + ")";
        break;
    }
    return text + ".";
}

}  // namespace talviron::exporter
