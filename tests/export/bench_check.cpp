// Times the roster check alone on a generated roster, the largest the export
// meets in its load tests (50,000 pupils in 1,000 classes), one finding in a
// hundred rows. Not a test: run it by hand, on an optimised build.
//   bench_roster_check [pupils] [runs]

#include "export/check/RosterCheck.h"
#include "export/roster/Grouping.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace talviron::exporter;

int main(int argc, char** argv) {
    const int pupils = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    StudentTable table;
    for (int i = 0; i < pupils; ++i) {
        StudentRow r;
        r.Fam = i % 2 ? "Квітка-Основ’яненко" : "Шевченко";
        r.Name = i % 3 ? "Олександра" : "Анна Марія";
        r.Otch = "Володимирівна";
        r.SexValue = i % 100 == 0 ? 0 : 2;
        r.Sex = "2";
        r.ClassKey = "11-" + std::to_string(i / 50);
        r.Id = i;
        table.push_back(std::move(r));
    }
    const Grouping grouping = GroupClasses(table);
    const Document document = Document::fromRoster(std::move(table), grouping, {});
    std::vector<double> ms;
    size_t findings = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        findings = CheckRoster(document, "11", 42, "АБ").size();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%d pupils, %zu findings: median %.1f ms, best %.1f ms over %d runs\n", pupils, findings,
                ms[ms.size() / 2], ms.front(), runs);
}
