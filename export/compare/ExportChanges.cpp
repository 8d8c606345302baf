#include "export/compare/ExportChanges.h"

#include "text/Utf8.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace talviron::exporter {

namespace {

constexpr std::uint32_t None = Document::None;
constexpr std::uint32_t Many = None - 1;

std::string nameOf(const Document& d, size_t i) {
    return utf8::replaceInvalid(PupilName(d.fam(i), d.name(i), d.otch(i)));
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

std::uint64_t hashOf(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

// The three names.
std::uint64_t identity(const Document& d, size_t i) {
    return mix(mix(hashOf(d.fam(i)), hashOf(d.name(i))), hashOf(d.otch(i)));
}

// Two of the three names: the one left out is `k`.
std::uint64_t allBut(const Document& d, size_t i, int k) {
    const std::string_view parts[3] = {d.fam(i), d.name(i), d.otch(i)};
    std::uint64_t h = static_cast<std::uint64_t>(k) + 1;
    for (int p = 0; p < 3; ++p)
        if (p != k)
            h = mix(h, hashOf(parts[p]));
    return h;
}

std::uint64_t idKey(std::int64_t id) {
    return mix(0x51ED27, static_cast<std::uint64_t>(id));
}

// How a pupil of the new file found its pupil of the previous one.
enum class How : std::uint8_t { None, Sure, Guess };

// The previous file's pupils chained by a key, in file order: made only
// when a pupil is not where the previous file had them, so an export made
// again with nothing changed pairs every pupil on the first try.
class Chains {
public:
    bool built() const { return !heads_.empty(); }

    template <class Key>
    void build(size_t pupils, Key&& key) {
        size_t buckets = 16;
        while (buckets < 2 * pupils)
            buckets *= 2;
        mask_ = buckets - 1;
        heads_.assign(buckets, None);
        next_.resize(pupils);
        tags_.resize(pupils);
        for (size_t o = pupils; o-- > 0;) {
            const std::uint64_t h = key(o);
            tags_[o] = static_cast<std::uint32_t>(h >> 32);
            std::uint32_t& head = heads_[h & mask_];
            next_[o] = head;
            head = static_cast<std::uint32_t>(o);
        }
    }

    // Each pupil under key `h`, in file order, until `visit` returns false.
    template <class Visit>
    void each(std::uint64_t h, Visit&& visit) const {
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        for (std::uint32_t o = heads_[h & mask_]; o != None; o = next_[o])
            if (tags_[o] == tag && !visit(o))
                return;
    }

private:
    std::vector<std::uint32_t> heads_, next_, tags_;
    size_t mask_ = 0;
};

// Changes of registration numbers of pupils in both files, gathered into
// runs of the same shift over numbers that follow each other in both files.
class Runs {
public:
    // `oldLast`: the number of the previous file's last pupil.
    Runs(ExportChanges& out, std::optional<std::int64_t> oldLast) : out_(out), oldLast_(oldLast) {}

    void add(NumberRun::Kind kind, std::int64_t by, std::string was, std::string is, std::optional<std::int64_t> wasN,
             std::optional<std::int64_t> isN, const Document& d, size_t n) {
        const bool follows = kind != NumberRun::Kind::MovedBy || (wasN && isN && lastWas_ && lastIs_ &&
                                                                  *wasN == *lastWas_ + 1 && *isN == *lastIs_ + 1);
        if (open_ && current_.kind == kind && current_.by == by && follows) {
            current_.lastBefore = std::move(was);
            current_.lastAfter = std::move(is);
            ++current_.pupils;
        } else {
            interrupt();
            current_ = NumberRun{kind, by, was, std::move(was), is, std::move(is), 1, false, {}, {}};
            current_.who = nameOf(d, n);
            current_.classKey = d.classKey(d.classOf(n));
            open_ = true;
        }
        lastWas_ = wasN;
        lastIs_ = isN;
    }
    // A pupil in both files whose number stayed, or one in the new file only.
    void interrupt() { close(false); }
    // After the last pupil of the new file.
    void finish() { close(true); }

private:
    void close(bool atTheEnd) {
        if (!open_)
            return;
        open_ = false;
        if (current_.pupils > 1) {
            current_.who.clear();
            current_.classKey.clear();
        }
        // "To the end of the list" only when the previous file's numbers
        // from the run's first on all moved with it.
        current_.toTheEnd = atTheEnd && current_.kind == NumberRun::Kind::MovedBy && oldLast_ && lastWas_ &&
                            *lastWas_ == *oldLast_;
        if (out_.numbers.size() < ExportChanges::ListedPerKind) {
            out_.numbers.push_back(std::move(current_));
        } else {
            ++out_.numberRunsMore;
            out_.numberRunsMorePupils += current_.pupils;
        }
    }

    ExportChanges& out_;
    std::optional<std::int64_t> oldLast_;
    NumberRun current_{};
    bool open_ = false;
    std::optional<std::int64_t> lastWas_, lastIs_;
};

class Comparison {
public:
    Comparison(const Document& before, const Document& after, bool byIds)
        : b_(before), a_(after), oldOf_(after.size(), None), newOf_(before.size(), None), how_(after.size(), How::None),
          classNow_(before.classCount(), None), classBefore_(after.classCount(), None), byIds_(byIds) {}

    ExportChanges run() {
        mapClassesByIdAndKey();
        if (byIds_) {
            pairByIds();
            mapRenamedClasses();
        } else {
            pairSameNames();
            pairSameNamesElsewhere();
            mapRenamedClasses();
            // Namesakes who stayed in a class renamed pair only now that
            // the class is known.
            pairSameNames();
            pairSimilarNames(true);
            pairSimilarNames(false);
            // A rename of a pupil in a renamed class shows only now.
            mapRenamedClasses();
        }
        ExportChanges changes;
        changes.pupilsBefore = b_.size();
        changes.pupilsAfter = a_.size();
        countClasses(changes);
        listPupils(changes);
        compareNumbering(changes);
        return changes;
    }

private:
    void pair(size_t n, size_t o, How how) {
        oldOf_[n] = static_cast<std::uint32_t>(o);
        newOf_[o] = static_cast<std::uint32_t>(n);
        how_[n] = how;
    }

    bool sameClass(size_t o, size_t n) const { return classNow_[b_.classOf(o)] == a_.classOf(n); }
    bool sameNames(size_t o, size_t n) const {
        return b_.fam(o) == a_.fam(n) && b_.name(o) == a_.name(n) && b_.otch(o) == a_.otch(n);
    }
    // A new surname after a marriage, a first name or patronymic set
    // right: two of the three names stay.
    bool similarNames(size_t o, size_t n) const {
        return (b_.fam(o) == a_.fam(n)) + (b_.name(o) == a_.name(n)) + (b_.otch(o) == a_.otch(n)) >= 2;
    }
    bool sameSex(size_t o, size_t n) const { return b_.sex(o) == a_.sex(n); }

    void mapClass(std::uint32_t old, std::uint32_t now) {
        classNow_[old] = now;
        classBefore_[now] = old;
    }

    // A class keeps its id through a new name; without ids, its name is
    // all there is.
    void mapClassesByIdAndKey() {
        if (byIds_) {
            std::unordered_map<std::int64_t, std::uint32_t> now;
            for (std::uint32_t c = 0; c < a_.classCount(); ++c)
                if (const auto id = a_.classId(c))
                    now.emplace(*id, c);
            for (std::uint32_t c = 0; c < b_.classCount(); ++c)
                if (const auto id = b_.classId(c))
                    if (const auto found = now.find(*id); found != now.end() && classBefore_[found->second] == None)
                        mapClass(c, found->second);
        }
        for (std::uint32_t c = 0; c < b_.classCount(); ++c) {
            if (classNow_[c] != None)
                continue;
            const std::uint32_t now = a_.findClass(b_.classKey(c));
            if (now != None && classBefore_[now] == None)
                mapClass(c, now);
        }
    }

    // The first pupil of the previous file on `key`'s chain that is not
    // paired yet and `fits`; the first that is also `preferred`, when any is.
    template <class Fits, class Preferred>
    std::uint32_t firstUnpaired(const Chains& chains, std::uint64_t key, Fits fits, Preferred preferred) const {
        std::uint32_t first = None;
        std::uint32_t best = None;
        chains.each(key, [&](std::uint32_t old) {
            if (newOf_[old] != None || !fits(old))
                return true;
            if (preferred(old)) {
                best = old;
                return false;
            }
            if (first == None)
                first = old;
            return true;
        });
        return best != None ? best : first;
    }

    // ---- By ids ----

    void pairByIds() {
        Chains chains;
        size_t expected = 0;
        for (size_t n = 0; n < a_.size(); ++n) {
            const std::int64_t id = *a_.pupilId(n);
            std::uint32_t o = None;
            if (expected < b_.size() && newOf_[expected] == None && *b_.pupilId(expected) == id &&
                sameClass(expected, n)) {
                o = static_cast<std::uint32_t>(expected);
            } else {
                if (!chains.built())
                    chains.build(b_.size(), [this](size_t old) { return idKey(*b_.pupilId(old)); });
                // A pupil listed twice pairs in their own class first.
                o = firstUnpaired(
                    chains, idKey(id), [&](std::uint32_t old) { return *b_.pupilId(old) == id; },
                    [&](std::uint32_t old) { return sameClass(old, n); });
            }
            if (o != None) {
                pair(n, o, How::Sure);
                expected = o + 1;
            }
        }
    }

    // ---- By names ----

    Chains& namesChains() {
        if (!names_.built())
            names_.build(b_.size(), [this](size_t o) { return identity(b_, o); });
        return names_;
    }

    // The same names in the same class. Namesakes pair in file order, one
    // of the same sex first.
    void pairSameNames() {
        size_t expected = 0;
        for (size_t n = 0; n < a_.size(); ++n) {
            if (how_[n] != How::None)
                continue;
            std::uint32_t o = None;
            if (expected < b_.size() && newOf_[expected] == None && sameClass(expected, n) && sameNames(expected, n) &&
                sameSex(expected, n)) {
                o = static_cast<std::uint32_t>(expected);
            } else {
                o = firstUnpaired(
                    namesChains(), identity(a_, n),
                    [&](std::uint32_t old) { return sameClass(old, n) && sameNames(old, n); },
                    [&](std::uint32_t old) { return sameSex(old, n); });
            }
            if (o != None) {
                pair(n, o, How::Sure);
                expected = o + 1;
            }
        }
    }

    // The same names in another class, where only one pupil on each side
    // bears them (or namesakes, as many on each side, all in one class on
    // each), and neither has a pupil of two of its names and its sex
    // unpaired in its own class: she may as well have been renamed there,
    // while a namesake joined or left elsewhere.
    void pairSameNamesElsewhere() {
        // The unpaired pupils of the new file bearing each three names: how
        // many, and whether all in one class; those of the previous file
        // bearing them, once looked up.
        struct Bearers {
            std::uint32_t count = 0, taken = 0;
            std::uint32_t classNumber = None;
            bool oneClass = true, looked = false;
            std::vector<std::uint32_t> before;
        };
        std::unordered_map<std::uint64_t, Bearers> bearers;
        for (size_t n = 0; n < a_.size(); ++n)
            if (how_[n] == How::None) {
                Bearers& b = bearers[identity(a_, n)];
                if (b.count++ == 0)
                    b.classNumber = a_.classOf(n);
                else
                    b.oneClass &= b.classNumber == a_.classOf(n);
            }
        if (bearers.empty())
            return;
        // One pupil on each side, or namesakes as many on each side and
        // together in one class on each (a class renamed): in file order.
        std::vector<std::pair<size_t, std::uint32_t>> pending;
        for (size_t n = 0; n < a_.size(); ++n) {
            if (how_[n] != How::None)
                continue;
            const std::uint64_t h = identity(a_, n);
            Bearers& b = bearers[h];
            if (!b.oneClass)
                continue;
            if (!b.looked) {
                b.looked = true;
                std::uint32_t oldClass = None;
                bool oneClass = true;
                namesChains().each(h, [&](std::uint32_t old) {
                    if (newOf_[old] != None || !sameNames(old, n))
                        return true;
                    b.before.push_back(old);
                    if (b.before.size() == 1)
                        oldClass = b_.classOf(old);
                    oneClass &= oldClass == b_.classOf(old);
                    return b.before.size() <= b.count;
                });
                if (b.before.size() != b.count || !oneClass)
                    b.before.clear();
            }
            if (b.taken < b.before.size())
                pending.emplace_back(n, b.before[b.taken++]);
        }
        if (pending.empty())
            return;
        // Two of the names, the sex and the class (the new file's) of each
        // pupil not yet paired.
        const auto key = [](std::uint64_t names, std::uint32_t c, std::string_view sex) {
            return mix(mix(names, c), hashOf(sex));
        };
        std::unordered_set<std::uint64_t> oldKeys, newKeys;
        for (size_t o = 0; o < b_.size(); ++o)
            if (newOf_[o] == None && classNow_[b_.classOf(o)] != None)
                for (int k = 0; k < 3; ++k)
                    oldKeys.insert(key(allBut(b_, o, k), classNow_[b_.classOf(o)], b_.sex(o)));
        for (size_t n = 0; n < a_.size(); ++n)
            if (how_[n] == How::None)
                for (int k = 0; k < 3; ++k)
                    newKeys.insert(key(allBut(a_, n, k), a_.classOf(n), a_.sex(n)));
        for (const auto& [n, o] : pending) {
            bool rival = false;
            const std::uint32_t was = classNow_[b_.classOf(o)];
            for (int k = 0; k < 3; ++k) {
                rival |= was != None && newKeys.count(key(allBut(b_, o, k), was, b_.sex(o))) > 0;
                rival |= oldKeys.count(key(allBut(a_, n, k), a_.classOf(n), a_.sex(n))) > 0;
            }
            if (!rival)
                pair(n, o, How::Sure);
        }
    }

    // Names that differ in one of the three, same sex, where neither pupil
    // could pair with another: a guess all the same. Across classes, the two
    // names they share must also be borne by no other pupil of either file:
    // in a big school a first name and patronymic recur in many classes, and
    // one pupil leaving while another of them joins elsewhere is far likelier
    // than one pupil renamed and moved at once. Each side is looked up in
    // the other's keys (two of the three names, the sex and, within a class,
    // the class), and a look-up stops at a second candidate: a generated
    // school whose pupils share first name and patronymic costs no more than
    // any other.
    void pairSimilarNames(bool inSameClass) {
        using Keys = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
        // The class a pupil is compared in: the new file's.
        const auto scopeOld = [&](size_t o) { return inSameClass ? classNow_[b_.classOf(o)] : 0u; };
        const auto scopeNew = [&](size_t n) { return inSameClass ? a_.classOf(n) : 0u; };
        const auto key = [](const Document& d, size_t i, int k, std::uint32_t scope) {
            return mix(mix(allBut(d, i, k), hashOf(d.sex(i))), scope);
        };
        Keys olds, news;
        for (size_t o = 0; o < b_.size(); ++o)
            if (newOf_[o] == None && scopeOld(o) != None)
                for (int k = 0; k < 3; ++k)
                    olds.emplace_back(key(b_, o, k, scopeOld(o)), static_cast<std::uint32_t>(o));
        for (size_t n = 0; n < a_.size(); ++n)
            if (how_[n] == How::None)
                for (int k = 0; k < 3; ++k)
                    news.emplace_back(key(a_, n, k, scopeNew(n)), static_cast<std::uint32_t>(n));
        if (olds.empty() || news.empty())
            return;
        std::sort(olds.begin(), olds.end());
        std::sort(news.begin(), news.end());

        const auto fits = [&](size_t o, size_t n) {
            return similarNames(o, n) && sameSex(o, n) && (!inSameClass || sameClass(o, n));
        };
        // The one pupil of `keys` that fits pupil `i` of the other side:
        // None, the one, or Many.
        const auto onlyFit = [&](const Keys& keys, const Document& d, size_t i, std::uint32_t scope, auto&& fit) {
            std::uint32_t only = None;
            for (int k = 0; k < 3 && only != Many; ++k) {
                const std::uint64_t h = key(d, i, k, scope);
                for (auto it = std::lower_bound(keys.begin(), keys.end(), std::make_pair(h, std::uint32_t{0}));
                     it != keys.end() && it->first == h; ++it) {
                    if (it->second == only || !fit(it->second))
                        continue;
                    if (only != None) {
                        only = Many;
                        break;
                    }
                    only = it->second;
                }
            }
            return only;
        };
        // Pairs only where each is the other's one candidate, so the pairs
        // made here never share a pupil.
        std::vector<std::pair<size_t, std::uint32_t>> pairs;
        for (size_t n = 0; n < a_.size(); ++n) {
            if (how_[n] != How::None)
                continue;
            const std::uint32_t o = onlyFit(olds, a_, n, scopeNew(n), [&](std::uint32_t old) { return fits(old, n); });
            if (o == None || o == Many)
                continue;
            if (onlyFit(news, b_, o, scopeOld(o), [&](std::uint32_t now) { return fits(o, now); }) == n)
                pairs.emplace_back(n, o);
        }
        if (!inSameClass)
            keepDistinctive(pairs);
        for (const auto& [n, o] : pairs)
            pair(n, o, How::Guess);
    }

    // Leaves the pairs whose two shared names no other pupil of either file
    // bears.
    void keepDistinctive(std::vector<std::pair<size_t, std::uint32_t>>& pairs) const {
        if (pairs.empty())
            return;
        // Bearers of each shared pair of names: in the previous file, in the new one.
        std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> bearers;
        const auto eachShared = [this](size_t n, std::uint32_t o, auto&& visit) {
            const std::string_view before[3] = {b_.fam(o), b_.name(o), b_.otch(o)};
            const std::string_view after[3] = {a_.fam(n), a_.name(n), a_.otch(n)};
            for (int k = 0; k < 3; ++k)
                if (before[(k + 1) % 3] == after[(k + 1) % 3] && before[(k + 2) % 3] == after[(k + 2) % 3])
                    visit(allBut(a_, n, k));
        };
        for (const auto& [n, o] : pairs)
            eachShared(n, o, [&](std::uint64_t key) { bearers.emplace(key, std::pair<std::uint32_t, std::uint32_t>{}); });
        for (size_t o = 0; o < b_.size(); ++o)
            for (int k = 0; k < 3; ++k)
                if (const auto found = bearers.find(allBut(b_, o, k)); found != bearers.end())
                    ++found->second.first;
        for (size_t n = 0; n < a_.size(); ++n)
            for (int k = 0; k < 3; ++k)
                if (const auto found = bearers.find(allBut(a_, n, k)); found != bearers.end())
                    ++found->second.second;
        std::erase_if(pairs, [&](const std::pair<size_t, std::uint32_t>& p) {
            bool distinctive = false;
            eachShared(p.first, p.second, [&](std::uint64_t key) {
                const auto& [before, after] = bearers.at(key);
                distinctive |= before == 1 && after == 1;
            });
            return !distinctive;
        });
    }

    // A class gone under its name whose pupils (nearly) all are in one new
    // class: the same class, renamed.
    void mapRenamedClasses() {
        std::vector<size_t> size(b_.classCount());
        std::map<std::pair<std::uint32_t, std::uint32_t>, size_t> went;  // old class, new class: pupils
        for (size_t o = 0; o < b_.size(); ++o) {
            const std::uint32_t c = b_.classOf(o);
            ++size[c];
            if (classNow_[c] == None && newOf_[o] != None)
                ++went[{c, a_.classOf(newOf_[o])}];
        }
        for (const auto& [classes, pupils] : went) {
            const auto [old, now] = classes;
            if (classNow_[old] == None && classBefore_[now] == None && pupils * 4 >= size[old] * 3)
                mapClass(old, now);
        }
    }

    // ---- What it comes to ----

    void countClasses(ExportChanges& changes) const {
        std::vector<size_t> before(b_.classCount()), after(a_.classCount());
        for (size_t o = 0; o < b_.size(); ++o)
            ++before[b_.classOf(o)];
        for (size_t n = 0; n < a_.size(); ++n)
            ++after[a_.classOf(n)];
        constexpr size_t listed = ExportChanges::ListedPerKind;
        // Changed classes first in the list's room; unchanged ones only
        // while it is short.
        const auto keep = [&](ClassCount count, bool changed) {
            if (changed ? changes.classes.size() < listed : changes.classes.size() < listed / 2)
                changes.classes.push_back(std::move(count));
        };
        for (std::uint32_t c = 0; c < a_.classCount(); ++c) {
            ClassCount count{a_.classKey(c), {}, 0, after[c]};
            if (const std::uint32_t old = classBefore_[c]; old != None) {
                count.before = before[old];
                if (b_.classKey(old) != a_.classKey(c)) {
                    count.formerKey = utf8::replaceInvalid(b_.classKey(old));
                    ++changes.classesRenamed;
                }
            } else if (after[c] > 0) {
                ++changes.classesAdded;
            }
            changes.classesResized += count.before != count.after;
            const bool changed = count.before != count.after || !count.formerKey.empty();
            keep(std::move(count), changed);
        }
        for (std::uint32_t c = 0; c < b_.classCount(); ++c)
            if (classNow_[c] == None) {
                ++changes.classesGone;
                changes.classesResized += before[c] > 0;
                keep({utf8::replaceInvalid(b_.classKey(c)), {}, before[c], 0}, true);
            }
    }

    // How the numbering begins in each file: a new first number changes
    // every pupil's, which no pupil added or removed explains.
    void compareNumbering(ExportChanges& changes) const {
        const auto first = [](const Document& d) -> std::optional<std::int64_t> {
            if (d.empty())
                return std::nullopt;
            return d.number(0);
        };
        const auto was = first(b_), is = first(a_);
        Numbering& numbering = changes.numbering;
        if (!b_.empty())
            numbering.before = utf8::replaceInvalid(b_.rnum(0));
        if (!a_.empty())
            numbering.after = a_.rnum(0);
        if (b_.empty() || a_.empty())
            return;
        if (was && is && *was != *is)
            numbering.change = Numbering::Change::FirstNumber;
        else if (!was && is && b_.rnum(0).empty())
            numbering.change = Numbering::Change::SwitchedOn;
        else if (was && !is && a_.rnum(0).empty())
            numbering.change = Numbering::Change::SwitchedOff;
    }

    void listPupils(ExportChanges& changes) const {
        constexpr size_t listed = ExportChanges::ListedPerKind;
        for (size_t n = 0; n < a_.size(); ++n)
            if (how_[n] == How::None && changes.added++ < listed)
                changes.pupils.push_back({PupilChange::Kind::Added, nameOf(a_, n), {}, a_.classKey(a_.classOf(n))});
        for (size_t o = 0; o < b_.size(); ++o)
            if (newOf_[o] == None && changes.removed++ < listed)
                changes.pupils.push_back(
                    {PupilChange::Kind::Removed, nameOf(b_, o), {}, utf8::replaceInvalid(b_.classKey(b_.classOf(o)))});

        // The series is typed once for a whole export, so a new one changes
        // every pupil alike: counted by its two values.
        std::map<std::pair<std::string_view, std::string_view>, size_t> seriesCount;
        std::vector<std::pair<std::string_view, std::string_view>> seriesOrder;
        std::vector<PupilChange> moved, changed;
        Runs runs(changes, b_.empty() ? std::nullopt : b_.number(b_.size() - 1));
        for (size_t n = 0; n < a_.size(); ++n) {
            if (how_[n] == How::None) {
                runs.interrupt();
                continue;
            }
            ++changes.paired;
            const size_t o = oldOf_[n];
            if (byIds_ && !similarNames(o, n))
                ++changes.contradicted;
            // Most pupils of a roster made again stay as they were: what a
            // change lists (names, the class key) is only made for one that
            // will be listed.
            const bool namesChanged = !sameNames(o, n);
            const bool sexChanged = !sameSex(o, n);
            bool numberChanged = false;
            if (b_.series(o) != a_.series(n)) {
                const std::pair key(b_.series(o), a_.series(n));
                if (seriesCount[key]++ == 0)
                    seriesOrder.push_back(key);
            }
            const auto was = b_.number(o), is = a_.number(n);
            if (was && is) {
                if (*was == *is)
                    runs.interrupt();
                else
                    runs.add(NumberRun::Kind::MovedBy, *is - *was, b_.rnum(o), a_.rnum(n), was, is, a_, n);
            } else if (is && b_.rnum(o).empty()) {
                runs.add(NumberRun::Kind::Appeared, 0, {}, a_.rnum(n), was, is, a_, n);
            } else if (was && a_.rnum(n).empty()) {
                runs.add(NumberRun::Kind::Gone, 0, b_.rnum(o), {}, was, is, a_, n);
            } else if (b_.rnum(o) != a_.rnum(n)) {
                runs.interrupt();
                numberChanged = true;
            } else {
                runs.interrupt();
            }
            const bool own = namesChanged || sexChanged || numberChanged;
            const auto change = [&] {
                PupilChange c{PupilChange::Kind::Changed, nameOf(a_, n), {}, a_.classKey(a_.classOf(n))};
                c.guess = how_[n] == How::Guess;
                if (namesChanged)
                    c.formerName = nameOf(b_, o);
                if (sexChanged)
                    c.sex.emplace(utf8::replaceInvalid(b_.sex(o)), utf8::replaceInvalid(a_.sex(n)));
                if (numberChanged)
                    c.number.emplace(utf8::replaceInvalid(b_.rnum(o)), utf8::replaceInvalid(a_.rnum(n)));
                return c;
            };
            changes.changed += own;
            if (classNow_[b_.classOf(o)] != a_.classOf(n)) {
                if (changes.moved++ < listed) {
                    PupilChange c = change();
                    c.kind = PupilChange::Kind::Moved;
                    c.formerClass = utf8::replaceInvalid(b_.classKey(b_.classOf(o)));
                    moved.push_back(std::move(c));
                }
            } else if (own && changes.changedInPlace++ < listed) {
                changed.push_back(change());
            }
        }
        runs.finish();
        for (PupilChange& change : moved)
            changes.pupils.push_back(std::move(change));
        for (PupilChange& change : changed)
            changes.pupils.push_back(std::move(change));
        const bool everyone = changes.paired == a_.size() && changes.paired == b_.size();
        for (const auto& key : seriesOrder) {
            const size_t count = seriesCount[key];
            changes.series.push_back(
                {utf8::replaceInvalid(key.first), utf8::replaceInvalid(key.second), count, everyone && count == changes.paired});
        }
    }

    const Document& b_;
    const Document& a_;
    std::vector<std::uint32_t> oldOf_;       // by new pupil
    std::vector<std::uint32_t> newOf_;       // by old pupil
    std::vector<How> how_;                   // by new pupil
    std::vector<std::uint32_t> classNow_;    // by old class: the same class in the new file
    std::vector<std::uint32_t> classBefore_; // by new class: the same class in the old file
    bool byIds_;
    Chains names_;
};

}  // namespace

bool ExportChanges::anotherRoster() const {
    const size_t smaller = std::min(pupilsBefore, pupilsAfter);
    return smaller > 0 && paired * 2 < smaller;
}

bool ExportChanges::any() const {
    return added + removed + moved + changed > 0 || !numbers.empty() || numberRunsMore > 0 || !series.empty() ||
           classesRenamed + classesAdded + classesGone + classesResized > 0 ||
           numbering.change != Numbering::Change::None;
}

namespace {

// Every pupil of the two documents alike, in the same order and classes.
bool sameContent(const Document& a, const Document& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a.classKey(a.classOf(i)) != b.classKey(b.classOf(i)) || a.fam(i) != b.fam(i) || a.name(i) != b.name(i) ||
            a.otch(i) != b.otch(i) || a.sex(i) != b.sex(i) || a.series(i) != b.series(i) || a.rnum(i) != b.rnum(i))
            return false;
    return true;
}

}  // namespace

ExportChanges CompareDocuments(const Document& before, const Document& after) {
    if (!before.hasIds() || !after.hasIds())
        return Comparison(before, after, false).run();
    ExportChanges changes = Comparison(before, after, true).run();
    changes.knownBy = ExportChanges::KnownBy::Ids;
    const bool anyPupil = changes.pupilChanges() > 0;
    if (changes.contradicted == 0 && !changes.anotherRoster() && !anyPupil)
        return changes;
    // Ids may belong to another database than the record says (a copy of
    // another school's or year's database put at the same path, one
    // rebuilt with its ids numbered anew): where the names deny them, the
    // names know the pupils better. A pupil's surname and first name fixed
    // at once stays a change of that pupil.
    const bool identical = anyPupil && sameContent(before, after);
    if (changes.contradicted == 0 && !changes.anotherRoster() && !identical)
        return changes;
    ExportChanges byNames = Comparison(before, after, false).run();
    const bool wholesale = changes.contradicted > 0 && changes.contradicted * 2 >= changes.paired;
    const bool namesTellLess = changes.contradicted > 0 && byNames.pupilChanges() < changes.pupilChanges();
    const bool fewByIds = changes.anotherRoster() && byNames.paired > changes.paired;
    if (identical || wholesale || namesTellLess || fewByIds) {
        byNames.knownBy = ExportChanges::KnownBy::NamesIdsContradicted;
        return byNames;
    }
    return changes;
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

}  // namespace talviron::exporter
