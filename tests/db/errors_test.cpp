// How a login or role name is spelled in a GRANT the programs suggest: as
// it stands when isql takes it so, else in double quotes as the server
// holds it (ASCII letters of a name sent at attach in upper case).

#include "failure/Failure.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    const char* spelled;
};

class SqlNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SqlNameTest, SpellsTheNameAsIsqlTakesIt) {
    EXPECT_EQ(talviron::sqlName(GetParam().name), GetParam().spelled);
}

INSTANTIATE_TEST_SUITE_P(Names, SqlNameTest,
                         ::testing::Values(NameCase{"TALVIRON_READER", "TALVIRON_READER"},
                                           NameCase{"reader$2", "reader$2"},
                                           NameCase{"Читач", "\"Читач\""},
                                           NameCase{"school reader", "\"SCHOOL READER\""},
                                           NameCase{"a\"b", "\"A\"\"B\""},
                                           NameCase{"2READER", "\"2READER\""},
                                           NameCase{"", "\"\""}));

}  // namespace
