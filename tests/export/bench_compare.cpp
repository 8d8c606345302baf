// Times the comparison with the previous file in its two steps, on a
// generated roster like tools/make-big-school.sh makes (50,000 pupils in 400
// classes): reading the previous file back (on its own thread in an export,
// beside the roster's fetch), and comparing it with the roster (after the
// new file is in place), once with the export's own file and once with a
// file where one pupil in 20 differs. Not a test: run it by hand, on an
// optimised build (tools/bench-compare.py measures whole exports).
//   bench_compare [pupils] [runs]

#include "export/compare/PreviousFile.h"
#include "export/texts/ChangeTexts.h"
#include "support/Documents.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace talviron::exporter;

namespace {

double median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Processor time where the system keeps it apart (std::clock on Linux), so a
// busy machine shows less in the figures; wall time elsewhere.
template <class F>
double timed(F&& f) {
    const std::clock_t start = std::clock();
    f();
    return 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
    const int pupils = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    StudentTable table;
    for (int i = 0; i < pupils; ++i)
        table.push_back({"Прізвище-" + std::to_string(i), "Ім’я", "Олександрівна", i % 3 == 1 ? "1" : "2",
                         "11-" + std::to_string(i % 400), i, i % 3});
    // The roster comes sorted by class.
    StudentTable sorted;
    for (int c = 0; c < 400; ++c)
        for (int i = c; i < pupils; i += 400)
            sorted.push_back(table[static_cast<size_t>(i)]);
    const Grouping grouping = GroupClasses(sorted);
    std::int32_t first = 1;
    const std::string document = test::documentText(sorted, grouping, "AB", true, first);

    // Every 20th pupil another one, every 40th its sex changed.
    StudentTable other;
    for (size_t row = 0; row < sorted.size(); ++row) {
        StudentRow r = sorted[row];
        if (row % 20 == 0)
            r.Fam += "-Інша";
        else if (row % 40 == 1)
            r.Sex = r.Sex == "1" ? "2" : "1";
        other.push_back(r);
    }
    std::int32_t otherFirst = 1;
    const std::string changedDocument = test::documentText(other, GroupClasses(other), "AB", true, otherFirst);
    const auto dir = std::filesystem::temp_directory_path();
    const auto same = dir / "talviron-bench-compare-same.json", changed = dir / "talviron-bench-compare-changed.json";
    std::ofstream(same, std::ios::binary) << document;
    std::ofstream(changed, std::ios::binary) << changedDocument;

    const Document now = Document::fromRoster(sorted, grouping, {"AB", 1});
    std::vector<double> read, comparedSame, comparedChanged;
    std::string headline;
    for (int run = 0; run < runs; ++run) {
        Previous previous, previousChanged;
        read.push_back(timed([&] { previous.file = ReadPreviousFile(same); }));
        previousChanged.file = ReadPreviousFile(changed);
        PreviousComparison a, b;
        comparedSame.push_back(timed([&] { a = ComparePrevious(std::move(previous), now); }));
        comparedChanged.push_back(timed([&] { b = ComparePrevious(std::move(previousChanged), now); }));
        if (a.outcome != PreviousComparison::Outcome::Compared || a.changes.any() ||
            b.outcome != PreviousComparison::Outcome::Compared)
            return 1;
        headline = ChangesHeadline(b.changes);
    }
    std::filesystem::remove(same);
    std::filesystem::remove(changed);
    std::printf("%d pupils, file %.1f MB: read %.1f ms; compare: unchanged %.1f ms, changed %.1f ms (medians of %d)\n"
                "changed: %s\n",
                pupils, document.size() / 1e6, median(read), median(comparedSame), median(comparedChanged), runs,
                headline.c_str());
}
