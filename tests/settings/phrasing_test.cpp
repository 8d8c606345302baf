// The words both programs show for a failure are made from its facts in one
// place: each kind with the setting that decides it, a refused login with
// the route it took, and a name in a suggested GRANT spelled as isql takes
// it (as it stands when it may, else in double quotes as the server holds
// it, ASCII letters of a name sent at attach in upper case).

#include "failure/Failure.h"
#include "failure/Stop.h"
#include "settings/Messages.h"
#include "settings/Route.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace talviron::settings {
namespace {

// What talviron-export connected by: the password from ISC_PASSWORD.
Connection exportRoute() {
    // The route is assembled by hand, with no file read and no environment looked at, so the
    // expected words depend on these fields alone.
    Connection route;
    route.passwordFrom = PasswordFrom::Environment;
    route.settingsFile = "/opt/talviron/talviron.ini";
    // The file was read, yet the message expected for this route does not mention it: the password
    // came from the environment, so ISC_PASSWORD is what gets named.
    route.settingsState = FileState::Read;
    return route;
}

// What the window connected by: an empty password field, talviron.ini
// missing.
Connection windowRoute() {
    Connection route;
    route.passwordField = true;
    route.settingsFile = "/opt/talviron/talviron.ini";
    // Missing is what turns the empty field into the sentence "there is no talviron.ini at" with
    // the path; passwordFrom is left at its default, since no source gave a password.
    route.settingsState = FileState::Missing;
    return route;
}

// Both routes live at namespace scope because the cases put their address into a scene: a route
// built inside a case would be gone before phrase() follows the pointer.
const Connection Export = exportRoute();
const Connection Window = windowRoute();

// talviron.ini named as the system names paths: with backslashes on Windows.
#ifdef _WIN32
const std::string IniShown = "\\opt\\talviron\\talviron.ini";
#else
// Both routes set this path with forward slashes, so the Windows spelling above also checks that
// the path is converted before it is shown.
const std::string IniShown = "/opt/talviron/talviron.ini";
#endif

// Expected at the end of a refused login when the scene has a route; RefusedLoginWithoutItsRoute
// expects the server's words alone.
const std::string GuideLine =
    "A login for TALVIRON that may only read the pupils: section 8 of the guide (ПРОЧИТАЙ.txt) and reader.sql "
    "beside the program.";

struct PhraseCase {
    // Becomes part of the test's name through the lambda at the end of the suite, so it must be
    // unique and made of ASCII letters, digits or underscores, as GoogleTest requires.
    const char* name;
    // A maker instead of a ready exception: one field can then stand for failures of unrelated
    // types, down to the plain int of NothingKnown, and each is created when its test runs.
    std::function<std::exception_ptr()> failure;
    // What the caller knew when it failed. An empty scene leaves out the words that need a route
    // or a target.
    Scene scene;
    const char* kind;
    std::string message;
    // GoogleTest finds this by argument-dependent lookup and prints the name when a test fails;
    // without it the parameter would come out as raw bytes.
    friend void PrintTo(const PhraseCase& c, std::ostream* os) { *os << c.name; }
};

// F is deduced from the argument, so the failure keeps its exact type: make_exception_ptr copies
// the static type, and a parameter of a base type would slice off the facts that phrase() needs.
template <class F>
std::function<std::exception_ptr()> failing(F failure) {
    // The failure is captured by value because the temporary passed in is gone when the test calls
    // this.
    return [failure] { return std::make_exception_ptr(failure); };
}

class PhraseTest : public ::testing::TestWithParam<PhraseCase> {};

TEST_P(PhraseTest, SaysWhatHappenedAndWhichSettingDecidesIt) {
    const PhraseCase& c = GetParam();
    // phrase() gets the failure as an exception_ptr, so it has to tell the types apart itself,
    // including those that do not derive from std::exception.
    const Phrased said = phrase(c.failure(), c.scene);
    EXPECT_EQ(said.kind, c.kind);
    EXPECT_EQ(said.message, c.message);
    // The one-line form joins the two parts with a colon and a blank: "EIBClientError: Stopped".
    EXPECT_EQ(said.shown(), std::string(c.kind) + ": " + c.message);
}

// Several cases work in pairs. SilentServer(1) must say "1 second" and SilentServer(60) "60
// seconds". A refused login made with 10 gets the sentence about the first 8 characters, the ones
// made with 0 do not. A target is named for an InOutError but left out for a ConvertError.
// MissingGrantThroughARole has no server text, so its message must not end in a line break.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PhraseTest,
    ::testing::Values(
        PhraseCase{"SilentServer", failing(SilentServer(1)), {}, "EIBClientError",
                   "The server stopped answering: nothing came from it for 1 second (read_timeout in talviron.ini). "
                   "The connection is closed."},
        PhraseCase{"SilentServerSeconds", failing(SilentServer(60)), {}, "EIBClientError",
                   "The server stopped answering: nothing came from it for 60 seconds (read_timeout in "
                   "talviron.ini). The connection is closed."},
        PhraseCase{"NoAnswerAtConnect", failing(NoAnswerAtConnect(15, "connection rejected by remote interface", 1)),
                   {}, "EIBInterBaseError",
                   "The server did not answer within 15 seconds (connect_timeout in talviron.ini).\n"
                   "connection rejected by remote interface"},
        PhraseCase{"LostConnection", failing(LostConnection("Error reading data from the connection.", 1)), {},
                   "EIBInterBaseError",
                   "The connection to the server was lost; connect again.\nError reading data from the connection."},
        PhraseCase{"Stopped", failing(Stopped()), {}, "EIBClientError", "Stopped"},
        PhraseCase{"EncryptionRefused", failing(EncryptionRefused("Incompatible wire encryption levels", 1)), {},
                   "EIBInterBaseError",
                   "The server does not encrypt the connection, and wire_crypt=required in talviron.ini asks for an "
                   "encrypted one; nothing was read. A Firebird 2.5 server cannot encrypt: there, set "
                   "wire_crypt=enabled.\nIncompatible wire encryption levels"},
        PhraseCase{"MissingGrant",
                   failing(MissingGrant({.user = "reader", .right = "SELECT", .objectKind = "TABLE", .object = "CLASS"},
                                        "no permission for SELECT access to TABLE CLASS", 1)),
                   {}, "EIBInterBaseError",
                   "The login reader may not read the table CLASS: the server lacks the grant GRANT SELECT ON CLASS "
                   "TO reader.\nno permission for SELECT access to TABLE CLASS"},
        PhraseCase{"MissingGrantThroughARole",
                   failing(MissingGrant({.user = "Читач",
                                         .role = "READERS",
                                         .right = "EXECUTE",
                                         .objectKind = "PROCEDURE",
                                         .object = "P"},
                                        {}, 1)),
                   {}, "EIBInterBaseError",
                   "The login Читач with the role READERS may not read PROCEDURE P: the server lacks the grant GRANT "
                   "EXECUTE ON P TO READERS, or the role is not granted to the login (GRANT READERS TO \"Читач\")."},
        PhraseCase{"BadWireCrypt", failing(BadWireCrypt("maybe")), {}, "EIBClientError",
                   "wire_crypt=maybe in talviron.ini is not a setting: it must be enabled, required or disabled. "
                   "Nothing was sent to the server."},
        PhraseCase{"RefusedLoginOfTheCommandLine",
                   failing(RefusedLogin("reader", "READERS", 10, "Your user name and password are not defined.", 1)),
                   {.route = &Export}, "EIBInterBaseError",
                   "Your user name and password are not defined.\nThe login tried was reader, with the role READERS.\n"
                   "The password came from ISC_PASSWORD.\nA Firebird 2.5 server counts only the first 8 characters "
                   "of a password: the login must have been made with the same first 8.\n" + GuideLine},
        PhraseCase{"RefusedLoginOfTheWindow", failing(RefusedLogin("SYSDBA", "", 0, "Your user name.", 1)),
                   {.route = &Window}, "EIBInterBaseError",
                   "Your user name.\nThe login tried was SYSDBA.\nThe password field was empty: there is no "
                   "talviron.ini at " + IniShown + ".\n" + GuideLine},
        PhraseCase{"RefusedLoginWithoutItsRoute", failing(RefusedLogin("SYSDBA", "", 3, "Your user name.", 1)), {},
                   "EIBInterBaseError", "Your user name."},
        PhraseCase{"WriteWithItsFile", failing(Error(kind::InOutError, "Disk Full")), {.target = "/out/11students.json"},
                   "EInOutError", "Cannot write \"/out/11students.json\": Disk Full"},
        PhraseCase{"WriteWithoutItsFile", failing(Error(kind::InOutError, "Disk Full")), {}, "EInOutError",
                   "Disk Full"},
        PhraseCase{"PlainWithAFileNamed", failing(Error(kind::ConvertError, "\"x\" is an invalid integer")),
                   {.target = "/out/11students.json"}, "EConvertError", "\"x\" is an invalid integer"},
        PhraseCase{"AnotherDatabaseThanTheConnected",
                   [] {
                       // The inner refusal is really thrown, because std::current_exception()
                       // returns something only while a handler is active.
                       try {
                           throw RefusedLogin("SYSDBA", "", 0, "Your user name.", 1);
                       } catch (const Error& e) {
                           // Caught as Error, the refusal still has its full type inside
                           // current_exception(). That is how the expected message can go on with
                           // the login tried and the window's route after "nothing was exported:".
                           return std::make_exception_ptr(
                               OtherDatabaseFailed("h:/b.fdb", "h:/a.fdb", e, std::current_exception()));
                       }
                   },
                   {.route = &Window}, "EIBInterBaseError",
                   "The window names the database \"h:/b.fdb\", but the connection is to \"h:/a.fdb\". Connecting to "
                   "the first failed, nothing was exported: Your user name.\nThe login tried was SYSDBA.\nThe "
                   "password field was empty: there is no talviron.ini at " + IniShown + ".\n" + GuideLine},
        PhraseCase{"NotTheProgramsOwn", failing(std::runtime_error("bad_alloc")), {}, "Exception", "bad_alloc"},
        PhraseCase{"NothingKnown", [] { return std::make_exception_ptr(42); }, {}, "Exception",
                   "Unknown exception"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    // The spelling includes the surrounding double quotes where they are needed.
    const char* spelled;
};

class SqlNameTest : public ::testing::TestWithParam<NameCase> {};

// This suite has no naming lambda, so its tests are numbered in the order of the rows below.
TEST_P(SqlNameTest, SpellsTheNameAsIsqlTakesIt) {
    EXPECT_EQ(sqlName(GetParam().name), GetParam().spelled);
}

// "reader$2" may stand unquoted and keeps its lower case. "school reader" has a blank, so it is
// quoted, and its letters are raised to SCHOOL READER, because quoting makes case count. A quote
// inside is doubled: a"b gives "A""B". A leading digit forces quotes, Cyrillic letters are quoted
// but not changed, and an empty name becomes a bare pair of quotes.
INSTANTIATE_TEST_SUITE_P(Names, SqlNameTest,
                         ::testing::Values(NameCase{"TALVIRON_READER", "TALVIRON_READER"},
                                           NameCase{"reader$2", "reader$2"},
                                           NameCase{"Читач", "\"Читач\""},
                                           NameCase{"school reader", "\"SCHOOL READER\""},
                                           NameCase{"a\"b", "\"A\"\"B\""},
                                           NameCase{"2READER", "\"2READER\""},
                                           NameCase{"", "\"\""}));

}  // namespace
}  // namespace talviron::settings
