// The name before each message is what users and their IT staff read and
// search for: the failures the program meets without a server each show the
// name of their kind (the server's own refusals, EIBInterBaseError, are in
// the server tests).

#include "db/Session.h"
#include "failure/Failure.h"
#include "db/Query.h"
#include "support/Documents.h"
#include "export/file/ExportFile.h"
#include "export/roster/Grade.h"
#include "export/roster/Grouping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

namespace talviron::exporter {
namespace {

std::string shownError(const std::function<void()>& failing) {
    try {
        failing();
    } catch (const Error& e) {
        EXPECT_EQ(e.iscCode(), 0) << "no failure here comes from Firebird";
        return std::string(kindName(e.kind())) + ": " + e.what();
    }
    return "nothing was thrown";
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

TEST(ErrorNames, EachFailureShowsTheNameOfItsKind) {
    db::Session session;
    EXPECT_EQ(shownError([&] { db::ReadSnapshot snapshot(session); }), "EIBClientError: Database not connected");
    // A statement's own failure (EDatabaseError) needs a server: query_test.

    const std::string grade = shownError([] { Grade::parse("+11"); });
    EXPECT_TRUE(startsWith(grade, "EConvertError: The grade \"+11\" ")) << grade;

    const StudentTable table{StudentRow{"Bondar", "Anna", "Petrivna", "2", "11А"}, {"Hnatiuk", "Ivan", "", "1", "11А"}};
    std::int32_t first = std::numeric_limits<std::int32_t>::max();
    const std::string numbers =
        shownError([&] { test::documentText(table, GroupClasses(table), "AB", true, first); });
    EXPECT_TRUE(startsWith(numbers, "ERangeError: Registration numbers starting at 2147483647")) << numbers;

    const auto missing = std::filesystem::temp_directory_path() / "talviron-no-such-folder" / "below";
    const std::string file = shownError([&] { ExportFile().create(ExportTarget::resolve(missing / "11students.json")); });
    EXPECT_TRUE(startsWith(file, "EInOutError: ")) << file;
}

}  // namespace
}  // namespace talviron::exporter
