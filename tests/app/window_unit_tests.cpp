// The window without a database server: its design, its small handlers, the
// dialogs it shows, and a connect that cannot reach any server.

#include "WindowTestSupport.h"
#include "support/IniRows.h"

#include "app/ExportFolder.h"
#include "app/ScreenPlace.h"
#include "support/Documents.h"
#include "export/compare/PreviousFile.h"
#include "export/texts/ChangeTexts.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace talviron::testing;

namespace {

// What initialControls expects of a control as a line edit. None means the widget itself is no
// QLineEdit. The grade box counts as None too, although it holds an editable line edit inside.
enum class Edit { None, ReadOnly, Editable };

// The casts are tried in turn and the first that fits gives the text. A widget of another type,
// such as the progress bar, yields a null string, which QString compares equal to the "" in its
// row of initialControls_data.
QString controlText(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return {};
}

const QString kPrompt = QStringLiteral("Виберіть паралель");
// The status label holds twelve blanks at the start, not an empty string.
// connectToNoServerShowsItsErrorOnly compares against the same constant to show that a failed
// connect left the label untouched.
const QString kTwelveSpaces = QStringLiteral("            ");

// Every control that can take focus, so a focus walk can name where it is
// (the grade box's own line edit counts as the grade box).
const QStringList kFocusable = {"fbhost", "fbLogin", "fbpass", "fbport", "Button4", "dbname", "Button3",
                                "Button5", "ComboBox1", "seriya", "Edit1", "Button2", "pbar"};

QString focusedControl() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (kFocusable.contains(w->objectName()))
            return w->objectName();
    }
    return QStringLiteral("<none>");
}

using talviron::exporter::Finding;
using talviron::exporter::FindingKind;

// Hundreds of findings of four kinds, interleaved as a check reports them,
// with the text each kind's group must show.
struct ManyFindings {
    // Kept in the order a check would report them, the kinds mixed, while expectedText is already
    // grouped. A window that merely printed the findings as they come would therefore not match.
    std::vector<Finding> findings;
    QString expectedText;
};

// Builds 1 + 29 + 70 + 200 = 300 findings, and a test checks that total. Each heading repeats its
// count as literal text, so a changed count must be changed in both places.
ManyFindings manyFindings() {
    struct Kind {
        FindingKind kind;
        const char* heading;
        int count;
        const char* what;
    };
    const Kind kinds[] = {{FindingKind::NoSeries, "Серію не вказано — 1", 1, "серію не вказано"},
                          {FindingKind::MixedScripts, "Латинські й кириличні літери в одному слові — 29", 29,
                           "прізвище змішує абетки"},
                          {FindingKind::StrayBlanks, "Зайві пробіли — 70", 70, "зайві пробіли"},
                          {FindingKind::SexNotRecorded, "Стать не вказано — 200", 200, "стать не вказано"}};
    ManyFindings out;
    // One list of texts per kind, in the order of the kinds array. The pupil number is k * 1000 +
    // i, so with counts below 1000 no two findings share a text: kind 1, item 8 gives "Учень 1008,
    // клас 11-1" followed by its complaint.
    std::vector<std::vector<std::string>> texts(std::size(kinds));
    for (size_t k = 0; k < std::size(kinds); ++k)
        for (int i = 0; i < kinds[k].count; ++i)
            texts[k].push_back("Учень " + std::to_string(k * 1000 + i) + ", клас 11-" + std::to_string(i % 7) + ": " +
                               kinds[k].what);
    // Row by row, as the check finds them: the kinds take turns.
    std::vector<size_t> next(std::size(kinds), 0);
    // Each round takes at most one text from every kind, and the loop ends after a round that took
    // none. The single NoSeries text is gone after round 1, MixedScripts after round 29 and
    // StrayBlanks after round 70; rounds 71 to 200 hold SexNotRecorded alone, and round 201 finds
    // nothing.
    for (bool any = true; any;) {
        any = false;
        // The index is unsigned, so the test compares before it decrements: k runs 3, 2, 1, 0 in
        // the body without wrapping there. Going backwards makes the kinds first appear in the
        // reverse of the order their groups must be shown in, so grouping by first appearance
        // would fail the comparison.
        for (size_t k = std::size(kinds); k-- > 0;) {
            if (next[k] < texts[k].size()) {
                // The size is read before the push, so the second member numbers the findings 0 to
                // 299 in the order they are added. The post-increment hands out this kind's next
                // text and moves its cursor on.
                out.findings.push_back({kinds[k].kind, out.findings.size(), texts[k][next[k]++]});
                any = true;
            }
        }
    }
    for (size_t k = 0; k < std::size(kinds); ++k) {
        // Every line ends in a line feed, so the extra one before each heading but the first
        // leaves a blank line between groups, with none at the very top.
        out.expectedText += (k ? "\n" : "") + QString::fromUtf8(kinds[k].heading) + "\n";
        for (const auto& t : texts[k])
            out.expectedText += QString::fromStdString(t) + "\n";
    }
    return out;
}

namespace ex = talviron::exporter;

// The comparison of an export of `now` with a previous file that holds `previous`.
ex::PreviousComparison comparisonOf(const std::string& previous, const ex::StudentTable& now) {
    // The previous side goes through the real parser as file text, so a broken text can be given
    // as easily as a good one. comparisonOfAnExportGoesThroughTheSeam passes the bare word
    // "previous" to get the message about a damaged file.
    return ex::ComparePrevious({ex::ParsePreviousFile(previous)},
                               ex::Document::fromRoster(now, ex::GroupClasses(now), {"AB", 1}));
}

// Thousands of pupils, every one's surname changed since the previous file.
ex::PreviousComparison thousandsOfChanges() {
    // The two tables differ in the surname alone: given name, patronymic, class and number stay
    // the same, so a pupil can still be paired with the earlier entry and count as changed instead
    // of removed and added.
    ex::StudentTable before, after;
    for (int i = 0; i < 3000; ++i) {
        // Thirty pupils to a class: 3000 pupils fill 11-0 to 11-99, and number 2999 lands in 2999
        // / 30 = 99. The test that looks for "Прізвище-2999" with "клас 11-99" relies on this
        // division.
        const std::string classKey = "11-" + std::to_string(i / 30), name = "Ім’я-" + std::to_string(i);
        before.push_back({"Прізвище-" + std::to_string(i), name, "Олександрівна", "2", classKey, i, 2});
        after.push_back({"Прізвище-" + std::to_string(i) + "-Нове", name, "Олександрівна", "2", classKey, i, 2});
    }
    std::int32_t first = 1;
    return comparisonOf(ex::test::documentText(before, ex::GroupClasses(before), "AB", true, first), after);
}

}  // namespace

// addColumn<Edit> and QFETCH carry the enum through Qt's meta-type system, which this registers it
// for. The macro specialises a Qt template, so it has to stand outside the anonymous namespace and
// ahead of the first use.
Q_DECLARE_METATYPE(Edit)

class WindowUnitTests : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    // Set once in initTestCase, inside the temporary folder, and read by the windows that need no
    // special settings. Its password and contacts are what initialControls expects to see in the
    // fields.
    QString testIni_;
    // Shared with the dialogs made from it, so a test can set an answer here after the window was
    // built and read back what the window asked or said. init replaces it before every test row,
    // which lets tests count messages from zero.
    std::shared_ptr<DialogLog> log_;
    // Holds the window under test. Tests work with the raw pointer that openWindow returns, which
    // is good until cleanup destroys the window.
    std::unique_ptr<TForm1> form_;

    TForm1* openWindow(talviron::app::WindowDialogs dialogs, const QString& settingsFile) {
        return showWindow(form_, std::move(dialogs), settingsFile);
    }
    // The usual way in: dialogs are recorded in log_ instead of being shown, so a click that would
    // open one does not block the test. Tests of the real dialogs or of other settings call the
    // two-argument form.
    TForm1* openWindow() { return openWindow(recordingDialogs(log_), testIni_); }

    // What Button5Click leaves after a connect, for the handlers that only
    // need the export controls on screen.
    static void showExportControls(QWidget* form) {
        for (const char* name : {"Label2", "Edit1", "ComboBox1", "Button2", "pbar", "seriya", "seriyaLabel"})
            control(form, name)->show();
        // Button2 starts both hidden and disabled, so showing it is not enough for a mouse click
        // to reach its handler. Button5 is left out here: a test that needs it must type a
        // database path.
        control(form, "Button2")->setEnabled(true);
    }

private slots:
    // Qt Test runs this once before the tests and gives up on the rest if a check here fails, so
    // later code can take the folder and the settings file for granted.
    void initTestCase() {
        QVERIFY(scratch_.isValid());
        testIni_ = scratch_.filePath("test.ini");
        QSettings ini(testIni_, QSettings::IniFormat);
        ini.setValue("connection/default_password", "pw-of-test");
        ini.setValue("contacts/phone", "+380 12 345 67 89");
        ini.setValue("contacts/email", "school@example.org");
        // QSettings may hold written values back. Syncing puts them on disk now, and makes the
        // status below tell of a write error before a window reads the file.
        ini.sync();
        QCOMPARE(ini.status(), QSettings::NoError);
    }

    void init() { log_ = std::make_shared<DialogLog>(); }

    // Runs after each test row, also after one that failed half way. Tests such as placeWithin
    // open no window, hence the null check. Closing first lets the window go through its own close
    // handling before it is destroyed.
    void cleanup() {
        if (form_)
            form_->close();
        form_.reset();
    }

    // ---- the design ----------------------------------------------------------------

    void initialControls_data() {
        // The columns must be declared in the order in which the row helper streams its values,
        // and QFETCH finds them by these names.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");  // an empty size: the label sizes itself to its text
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Edit>("edit");

        auto row = [](const char* name, QRect r, QString text, bool visible, bool enabled, Edit edit) {
            QTest::newRow(name) << QString(name) << r << text << visible << enabled << edit;
        };
        row("fbLoginLabel", {18, 9, 143, 15}, "FireBird Login", true, true, Edit::None);
        row("fbLogin", {18, 24, 143, 23}, "SYSDBA", true, true, Edit::ReadOnly);
        row("fbhostLabel", {193, 9, 143, 15}, "FireBird Host", true, true, Edit::None);
        row("fbhost", {193, 24, 143, 23}, "127.0.0.1", true, true, Edit::ReadOnly);
        row("fbpassLabel", {18, 57, 143, 15}, "FireBird Password", true, true, Edit::None);
        row("fbpass", {18, 72, 143, 23}, "pw-of-test", true, true, Edit::ReadOnly);
        row("fbportLabel", {193, 57, 143, 15}, "FireBird Port", true, true, Edit::None);
        row("fbport", {193, 72, 143, 23}, "3050", true, true, Edit::ReadOnly);
        row("Button4", {18, 104, 329, 25}, "Змінити налаштування", true, true, Edit::None);
        row("dbnameLabel", {18, 145, 239, 15}, "Шлях до бази даних", true, true, Edit::None);
        row("dbname", {18, 160, 239, 23}, "", true, true, Edit::Editable);
        row("Button3", {257, 160, 88, 23}, "Вибрати БД", true, true, Edit::None);
        row("Button5", {18, 200, 329, 49}, "Підключитися", false, true, Edit::None);
        // The prompt is text in the box's edit field and not an item, which is why
        // windowAndSpecialControls finds two items and a current index of -1 beside it.
        row("ComboBox1", {18, 256, 174, 23}, kPrompt, false, true, Edit::None);
        row("Label2", {112, 288, 202, 15}, "Реєстраційний номер першого учня", false, true, Edit::None);
        row("seriyaLabel", {18, 297, 80, 15}, "Серія додатку", false, true, Edit::None);
        row("seriya", {18, 312, 80, 23}, "", false, true, Edit::Editable);
        row("Edit1", {112, 312, 80, 23}, "0", false, true, Edit::Editable);
        row("Button2", {17, 352, 330, 25}, "2. ЕКСПОРТ", false, false, Edit::None);
        row("Label1", {20, 392, 36, 15}, kTwelveSpaces, true, true, Edit::None);
        row("pbar", {20, 424, 327, 20}, "", false, true, Edit::None);
        // The empty size picks the branch for self-sizing labels. There x is an upper bound and
        // not a fixed place: a long contact may start further left to stay inside the window,
        // while y must match exactly.
        row("Label3", {20, 461, 0, 0}, "+380 12 345 67 89", true, true, Edit::None);
        row("Label4", {218, 461, 0, 0}, "school@example.org", true, true, Edit::None);
    }
    void initialControls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QFETCH(Edit, edit);

        TForm1* form = openWindow();
        // The Latin-1 copy is a temporary that lives until the end of this full expression, so the
        // pointer is valid for the length of the call and must not be kept.
        QWidget* w = control(form, name.toLatin1().constData());
        // Being a direct child makes the widget's geometry relative to the window, which is what
        // the coordinates in the rows mean.
        QCOMPARE(w->parentWidget(), form);
        if (geometry.size().isEmpty()) {
            QCOMPARE(w->y(), geometry.y());
            QVERIFY(w->x() <= geometry.x());
            QCOMPARE(w->size(), w->sizeHint());
            QVERIFY(form->rect().contains(w->geometry()));
        } else if (qobject_cast<QLabel*>(w) && name != "Label1") {
            // Widened where this platform's font needs more room, never narrowed.
            QCOMPARE(w->pos(), geometry.topLeft());
            QCOMPARE(w->height(), geometry.height());
            // A label designed 143 wide stays at 143 when its text needs 120 and must become 160
            // when it needs 160. Label1 is kept out of this rule and has to match its designed
            // rectangle exactly.
            QCOMPARE(w->width(), std::max(geometry.width(), w->sizeHint().width()));
        } else {
            QCOMPARE(w->geometry(), geometry);
        }
        QCOMPARE(controlText(w), text);
        // isVisible is true only when the parents are shown as well, so this check depends on
        // openWindow having put the window on screen.
        QCOMPARE(w->isVisible(), visible);
        QCOMPARE(w->isEnabled(), enabled);
        auto* lineEdit = qobject_cast<QLineEdit*>(w);
        // Checks both ways: a row with ReadOnly or Editable must name a QLineEdit, and a row with
        // None must not. The read-only state is asked only after that, when the pointer is known
        // to be good.
        QCOMPARE(lineEdit != nullptr, edit != Edit::None);
        if (lineEdit)
            QCOMPARE(lineEdit->isReadOnly(), edit == Edit::ReadOnly);
    }

    void windowAndSpecialControls() {
        TForm1* form = openWindow();
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Експорт учнів з ВЕЛІНОР"));
        QCOMPARE(form->size(), QSize(359, 486));
        // Equal limits mean that the user cannot resize the window, in line with the missing
        // maximise button checked below.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        // The designed place where the window fits whole on the screen
        // there (the suite's 1366×768 screen has room), and always whole on it.
        const QRect available = form->screen()->availableGeometry();
        // The frame's size is used and not the client size of 359 × 486, since title bar and
        // borders must be on the screen too. With no decoration the window would reach to 904 +
        // 359 = 1263 and 173 + 486 = 659, inside 1366 × 768.
        const QRect designed(QPoint(904, 173), form->frameGeometry().size());
        QVERIFY(available.contains(form->frameGeometry()));
        // On a screen too small for the designed place the position is left open here, and
        // placeWithin covers the moves with fixed numbers. That the window lies whole on the
        // screen is checked in both cases.
        if (available.contains(designed))
            QCOMPARE(form->pos(), designed.topLeft());
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QCOMPARE(focusedControl(), QStringLiteral("fbhost"));

        auto* status = control<QLabel>(form, "Label1");
        // Both colour groups are compared because Qt switches to the inactive one when the window
        // loses the focus; setting only the active one would let the status text change colour
        // then.
        QCOMPARE(status->palette().color(QPalette::Active, QPalette::WindowText), QColor(0, 255, 0));
        QCOMPARE(status->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(0, 255, 0));

        auto* bar = control<QProgressBar>(form, "pbar");
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 140);
        QCOMPARE(bar->value(), 0);
        // This keeps the bar out of the Tab round. It stands in kFocusable all the same, so a bar
        // that did take the focus would show up by name in focusOrder.
        QCOMPARE(bar->focusPolicy(), Qt::NoFocus);

        auto* grade = control<QComboBox>(form, "ComboBox1");
        QVERIFY(grade->isEditable());
        QCOMPARE(grade->count(), 2);
        QCOMPARE(grade->itemText(0), QStringLiteral("11"));
        QCOMPARE(grade->itemText(1), QStringLiteral("9"));
        QCOMPARE(grade->currentIndex(), -1);
        // With another policy, pressing Enter on typed text could add it to the list as a third
        // grade.
        QCOMPARE(grade->insertPolicy(), QComboBox::NoInsert);

        auto* pass = control<QLineEdit>(form, "fbpass");
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        // displayText is what the field paints, so this looks at the masked characters while
        // text() still returns the real password to the program.
        QVERIFY(!pass->displayText().contains("pw-of-test"));
    }

    void placeWithin_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("placed");
        // The window's frame: 359 × 486 at the designed place.
        QTest::newRow("fits: where designed") << QRect(0, 0, 1920, 1040) << QPoint(904, 173);
        // Room for the frame to the pixel: a width of 904 + 359 = 1263 covers columns 0 to 1262,
        // and the window covers 904 to 1262. A bound that is off by one would move the window
        // here.
        QTest::newRow("fits exactly") << QRect(0, 0, 904 + 359, 173 + 486) << QPoint(904, 173);
        // The right edge would be 1263 on a screen 1024 wide, so x becomes 665. The bottom edge at
        // 659 fits within 768, so y must stay at 173.
        QTest::newRow("1024×768: moved left only") << QRect(0, 0, 1024, 768) << QPoint(1024 - 359, 173);
        QTest::newRow("task bar above: moved down") << QRect(0, 200, 1920, 880) << QPoint(904, 200);
        // The bottom edge would be 659 on a screen 600 high, so y becomes 600 - 486 = 114, while x
        // has room and stays.
        QTest::newRow("too low: moved up") << QRect(0, 0, 1920, 600) << QPoint(904, 600 - 486);
        // The available area need not start at zero. The designed x of 904 lies left of this
        // screen, so it is raised to the screen's own left edge at 1920.
        QTest::newRow("second screen at the right") << QRect(1920, 0, 1280, 1024) << QPoint(1920, 173);
        // Both edges cannot be kept here: fitting the right edge alone would put x at 320 - 359 =
        // -39. The top left corner must win, so that the title bar and the first fields can be
        // reached.
        QTest::newRow("screen smaller than the window: top left on it") << QRect(0, 0, 320, 240) << QPoint(0, 0);
    }
    void placeWithin() {
        QFETCH(QRect, available);
        QFETCH(QPoint, placed);
        QCOMPARE(talviron::app::placeWithin(QRect(904, 173, 359, 486), available), placed);
    }

    // ---- the settings file ---------------------------------------------------------

    void settingsFile_data() {
        // An empty file name gives the window an empty path. A name with an empty iniText gives it
        // a path at which nothing is written, so the two ways of having no file are told apart.
        QTest::addColumn<QString>("file");  // "<shipped>": the copy beside the built program
        QTest::addColumn<QString>("iniText");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");

        // The contacts the window falls back on when the settings name none. They are expected for
        // the shipped file as well, and for the rows of the shared password table.
        const QString designPhone = "+380 44 000 00 00";
        const QString designEmail = "support@talviron.example";
        QTest::newRow("shipped file") << "<shipped>" << "" << "quillbank" << designPhone << designEmail;
        QTest::newRow("no file at all") << "" << "" << "" << designPhone << designEmail;
        QTest::newRow("file missing on disk") << "missing.ini" << "" << "" << designPhone << designEmail;
        QTest::newRow("no password key")
            << "nopass.ini" << "[contacts]\nphone=0800 123\nemail=a@b.ua\n" << "" << "0800 123" << "a@b.ua";
        QTest::newRow("Cyrillic kept")
            << "utf8.ini" << "[connection]\ndefault_password=пароль\n[contacts]\nphone=тел. 0 44\nemail=школа@приклад.укр\n"
            << "пароль" << "тел. 0 44" << "школа@приклад.укр";
        for (const auto& row : talviron::testing::iniPasswordRows)
            QTest::newRow(row.tag) << row.file << row.iniText << row.password << designPhone << designEmail;
    }
    void settingsFile() {
        QFETCH(QString, file);
        QFETCH(QString, iniText);
        QFETCH(QString, password);
        QFETCH(QString, phone);
        QFETCH(QString, email);

        QString path;
        if (file == "<shipped>") {
            path = QStringLiteral(TALVIRON_SHIPPED_INI);
            QVERIFY2(QFileInfo::exists(path), "the build must put talviron.ini beside the program");
        } else if (!file.isEmpty()) {
            path = scratch_.filePath(file);
            if (!iniText.isEmpty()) {
                // The file object lives in this inner block, so it is flushed and closed before
                // the window opens the same path.
                QFile out(path);
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write(iniText.toUtf8());
            }
        }
        TForm1* form = openWindow(recordingDialogs(log_), path);
        QCOMPARE(control<QLineEdit>(form, "fbpass")->text(), password);
        QCOMPARE(control<QLabel>(form, "Label3")->text(), phone);
        QCOMPARE(control<QLabel>(form, "Label4")->text(), email);
        // Whatever the file says, both contacts can be read in full.
        const QRect phoneRect = control(form, "Label3")->geometry();
        const QRect emailRect = control(form, "Label4")->geometry();
        // Placed ahead of the font check so that the bounds are still tested on a platform without
        // fonts, where the rest of the row is skipped.
        QVERIFY(form->rect().contains(phoneRect));
        QVERIFY(form->rect().contains(emailRect));
        // Qt's offscreen platform under Wine finds no font at all and draws
        // every letter as the same wide box: no width says anything there.
        if (QFontDatabase::families().isEmpty())
            QSKIP("no fonts on this platform, so text widths mean nothing");
        for (const char* name : {"Label3", "Label4"}) {
            const auto* label = control<QLabel>(form, name);
            // A label narrower than its size hint would cut the text off. The size hint is taken
            // from the label as it now stands, so this holds for the row's own phone and e-mail.
            QVERIFY2(label->width() >= label->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 clipped: %2 wide, its text needs %3")
                                    .arg(name).arg(label->width()).arg(label->sizeHint().width())));
        }
        QVERIFY2(!phoneRect.intersects(emailRect),
                 qPrintable(QStringLiteral("phone %1,%2 %3x%4, e-mail %5,%6 %7x%8")
                                .arg(phoneRect.x()).arg(phoneRect.y()).arg(phoneRect.width()).arg(phoneRect.height())
                                .arg(emailRect.x()).arg(emailRect.y()).arg(emailRect.width()).arg(emailRect.height())));
    }

    // What is wrong with talviron.ini is said once, as soon as the window is
    // up, never with the password; a password the file does not show as it
    // is read stays out of the field.
    void settingsMistakesShownAtStart_data() {
        QTest::addColumn<QString>("iniText");  // "<missing>": no file there
        QTest::addColumn<QString>("message");  // what the one message starts with; empty: no message
        QTest::addColumn<QString>("password");

        // The shipped text is copied into a folder of the test and opened from there. It must load
        // without a complaint and still yield its password.
        QTest::newRow("shipped") << QString::fromUtf8(fileBytes(QStringLiteral(TALVIRON_SHIPPED_INI))) << ""
                                 << "quillbank";
        QTest::newRow("missing") << "<missing>" << "No talviron.ini at <path>: the program goes on" << "";
        QTest::newRow("empty") << "" << "talviron.ini at <path> is empty" << "";
        // Two mistakes in one file must come as a single message with one line for each. The
        // refused password leaves the field empty, and the unusable timeout is reported with the
        // value used in its place.
        QTest::newRow("unquoted double quote")
            << "[connection]\nread_timeout=abc\ndefault_password=quill\"bank\n"
            << "talviron.ini: default_password is not used, because a double quote stands inside the value: put the "
               "whole value in double quotes and write each \" in it as \\\".\n"
               "talviron.ini: read_timeout=abc is not a whole number of seconds; 60 is used."
            << "";
    }
    void settingsMistakesShownAtStart() {
        QFETCH(QString, iniText);
        QFETCH(QString, message);
        QFETCH(QString, password);

        // The file has to bear the same name in every row, so each row gets a folder named after
        // its tag. Otherwise the "missing" row could find the file that an earlier row left
        // behind.
        const QString folder = scratch_.filePath(QStringLiteral("start-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/talviron.ini";
        if (iniText != "<missing>") {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(iniText.toUtf8());
        }
        // The message shows the path in the platform's own spelling, so the placeholder is filled
        // the same way before comparing.
        message.replace("<path>", QDir::toNativeSeparators(path));
        TForm1* form = openWindow(recordingDialogs(log_), path);
        if (message.isEmpty()) {
            // That no message came can only be shown by giving it time to come: the wait runs the
            // event loop, where a queued message would be delivered.
            QTest::qWait(50);  // the message would be queued behind the first paint
            QCOMPARE(log_->messages, QStringList());
        } else {
            // The message comes from the event loop after the window is up, so it may not be there
            // when openWindow returns. The wait stops as soon as the first one is recorded, and
            // the next line checks that it is alone.
            QVERIFY(QTest::qWaitFor([&] { return !log_->messages.isEmpty(); }));
            QCOMPARE(log_->messages.size(), 1);
            QVERIFY2(log_->messages.first().startsWith(message), qPrintable(log_->messages.first()));
            // The word is what follows the stray quote in the refused password. Finding it would
            // mean that the message had repeated part of the value.
            QVERIFY(!log_->messages.first().contains("bank"));
        }
        QCOMPARE(control<QLineEdit>(form, "fbpass")->text(), password);
        // Shown again, as after a minimise: still said once.
        form->hide();
        // The second show brings the same events as the first, so a report tied to showing alone
        // would come twice. The wait below lets such a second message arrive before the count.
        form->show();
        QTest::qWait(50);
        QCOMPARE(log_->messages.size(), message.isEmpty() ? 0 : 1);
        QVERIFY(log_->errors.isEmpty());
    }

    // Where the window writes: its working folder, unless that is its own
    // folder and refuses files, when the user's Documents.
    void exportFolder_data() {
        // Each row gives the working folder, the program's folder and the Documents folder, and
        // names which of them must be chosen. Paths are compared as given, so the choice has to
        // return the input and not a rewritten form of it.
        QTest::addColumn<QString>("working");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("documents");
        QTest::addColumn<QString>("expected");  // one of the three, by name

        const QString writable = scratch_.path();
        // Stands for a working folder that differs from the program's. The scratch folder itself
        // serves as a program folder that takes files.
        const QString other = QDir::tempPath();
        const QString documents = scratch_.filePath("Documents");
        QTest::newRow("its own folder, writable (the zip)") << writable << writable << documents << "working";
        QTest::newRow("another folder") << other << writable << documents << "working";
#ifdef Q_OS_LINUX
        // A folder that refuses a new file even to root.
        QTest::newRow("its own folder, read-only (Program Files)") << "/proc" << "/proc" << documents << "documents";
        // Both spellings lead to /proc, but as plain strings they differ. A bare text comparison
        // would take the working folder for one the user chose and keep it.
        QTest::newRow("its own folder, read-only, written as another path")
            << "/proc/self/.." << "/proc/" << documents << "documents";
        // The program lives elsewhere here, so the working folder counts as the user's choice and
        // is returned although it refuses files. Documents must not be put in its place silently.
        QTest::newRow("a read-only folder the user chose") << "/proc" << writable << documents << "working";
        // With no Documents folder to turn to, the working folder is returned even though it
        // cannot be written, rather than an empty path.
        QTest::newRow("no Documents known") << "/proc" << "/proc" << "" << "working";
#endif
    }
    void exportFolder() {
        QFETCH(QString, working);
        QFETCH(QString, program);
        QFETCH(QString, documents);
        QFETCH(QString, expected);
        const QString chosen = talviron::app::exportFolder(working, program, documents);
        QCOMPARE(chosen, expected == "working" ? working : expected == "documents" ? documents : program);
        // Trying whether a folder takes files must leave nothing behind. The Hidden flag is needed
        // because a name that starts with a dot is otherwise left out of the listing on Unix.
        QCOMPARE(QDir(working).entryList(QStringList{".talviron-*"}, QDir::Hidden | QDir::Files), QStringList());
    }

    // ---- focus ---------------------------------------------------------------------

    void focusOrder_data() {
        // The states build on each other: 2 also does what 1 does. That is why Button5 is in the
        // connected order, although showExportControls does not show it.
        QTest::addColumn<int>("state");  // 0 start, 1 database chosen, 2 connected
        QTest::addColumn<QStringList>("order");
        QTest::newRow("start") << 0
                               << QStringList{"fbhost", "fbLogin", "fbpass", "dbname", "Button3", "Button4", "fbport"};
        QTest::newRow("database chosen")
            << 1 << QStringList{"fbhost", "fbLogin", "fbpass", "dbname", "Button3", "Button4", "Button5", "fbport"};
        QTest::newRow("connected") << 2
                                   << QStringList{"fbhost", "fbLogin", "fbpass", "dbname",  "Button2", "Button3",
                                                  "Edit1",  "ComboBox1", "Button4", "seriya", "Button5", "fbport"};
    }
    void focusOrder() {
        QFETCH(int, state);
        QFETCH(QStringList, order);

        TForm1* form = openWindow();
        // The path has to be typed. Setting the text by code does not bring up Button5, as the
        // "set by code" row of dbnameChange shows, and the walk would then miss it.
        if (state >= 1)
            typeText(control(form, "dbname"), "x");
        if (state >= 2)
            showExportControls(form);
        control(form, "fbhost")->setFocus();

        // The walk starts with the first name and adds one for each Tab. Seven controls give eight
        // names, the last of them the first again, which shows that no control was left out and
        // that the round closes.
        QStringList walked{focusedControl()};
        for (int i = 0; i < order.size(); ++i) {
            // The focus widget is asked for anew at each step, because the key must go to the
            // control that the previous Tab reached.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << focusedControl();
        }
        // One full round, back where it started.
        QCOMPARE(walked, order + QStringList{order.first()});
    }

    // ---- the small handlers ----------------------------------------------------------

    void button4UnlocksHostLoginPasswordNeverPort() {
        TForm1* form = openWindow();
        auto* host = control<QLineEdit>(form, "fbhost");
        auto* port = control<QLineEdit>(form, "fbport");

        // Typing into the locked field must change nothing, which shows that the later change
        // comes from Button4 and not from the field having been open all along.
        typeText(host, "9");
        QCOMPARE(host->text(), QStringLiteral("127.0.0.1"));

        // The second press guards against a button that toggles: the three fields must still be
        // open after it, and the port still locked.
        for (int press = 1; press <= 2; ++press) {
            QTest::mouseClick(control(form, "Button4"), Qt::LeftButton);
            for (const char* name : {"fbLogin", "fbpass", "fbhost"})
                QVERIFY2(!control<QLineEdit>(form, name)->isReadOnly(), name);
            QVERIFY(port->isReadOnly());
        }
        typeText(host, "9");
        typeText(port, "9");
        QCOMPARE(host->text(), QStringLiteral("127.0.0.19"));
        QCOMPARE(port->text(), QStringLiteral("3050"));
        QVERIFY(log_->errors.isEmpty());
    }

    void dbnameChange_data() {
        // Button5 appears when the user edits the path, not when code sets it, and it stays once
        // shown, even after the typed text is erased again.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("erase");          // backspaces after typing
        QTest::addColumn<QString>("programmatic");  // setText by code instead of typing
        QTest::addColumn<bool>("button5");
        QTest::newRow("one character") << "d" << 0 << "" << true;
        QTest::newRow("Cyrillic path") << "Д:\\база.fdb" << 0 << "" << true;
        QTest::newRow("typed then all erased") << "ab" << 2 << "" << true;
        QTest::newRow("set by code") << "" << 0 << "/srv/school.fdb" << false;
    }
    void dbnameChange() {
        QFETCH(QString, typed);
        QFETCH(int, erase);
        QFETCH(QString, programmatic);
        QFETCH(bool, button5);

        TForm1* form = openWindow();
        auto* path = control<QLineEdit>(form, "dbname");
        typeText(path, typed);
        for (int i = 0; i < erase; ++i)
            QTest::keyClick(path, Qt::Key_Backspace);
        if (!programmatic.isEmpty())
            path->setText(programmatic);
        QCOMPARE(control(form, "Button5")->isVisible(), button5);
        // A row that erases is expected to end empty, so its number of backspaces must equal the
        // length of the typed text, as in "ab" with 2. The other rows fill one of the two text
        // columns and leave the other empty.
        QCOMPARE(path->text(), erase ? QString() : typed + programmatic);
    }

    void comboBox1Change_data() {
        // The first four ways are the user's and must clear the bar and the status; the last two
        // are the program's and must leave both alone. The text column holds what the box must
        // show afterwards.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reset");
        QTest::newRow("typed") << "type" << "9" << true;
        // not completed to "11": another grade than the one meant
        QTest::newRow("typed the start of an item") << "type" << "1" << true;
        QTest::newRow("chosen with arrow key") << "arrow" << "11" << true;
        QTest::newRow("chosen from the list") << "list" << "9" << true;
        QTest::newRow("edit text set by code") << "setEditText" << "11" << false;
        QTest::newRow("index set by code") << "setCurrentIndex" << "9" << false;
    }
    void comboBox1Change() {
        QFETCH(QString, how);
        QFETCH(QString, text);
        QFETCH(bool, reset);

        TForm1* form = openWindow();
        // The box starts hidden, and the keyboard, popup and mouse steps below need it on screen.
        showExportControls(form);
        auto* grade = control<QComboBox>(form, "ComboBox1");
        auto* bar = control<QProgressBar>(form, "pbar");
        auto* status = control<QLabel>(form, "Label1");
        // Planted values that differ from the cleared ones. Without them a handler that did
        // nothing would look the same as one that had reset the bar and the status.
        bar->setValue(70);
        status->setText("Connected");

        if (how == "type") {
            retype(grade->lineEdit(), text);
        } else if (how == "arrow") {
            grade->setFocus();
            // The box starts with no item chosen, at index -1, so one step down reaches index 0,
            // which is "11".
            QTest::keyClick(grade, Qt::Key_Down);
        } else if (how == "list") {
            grade->showPopup();
            QAbstractItemView* view = grade->view();
            // The popup may take a moment to open, and the rectangle of an item means something
            // only once the list is laid out. The click goes to the viewport because visualRect
            // gives viewport coordinates; row 1 is "9".
            QTRY_VERIFY(view->isVisible());
            const QRect item = view->visualRect(grade->model()->index(1, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
            QTRY_VERIFY(!view->isVisible());
        } else if (how == "setEditText") {
            grade->setEditText(text);
        } else {
            grade->setCurrentIndex(1);
        }

        QCOMPARE(grade->currentText(), text);
        QCOMPARE(bar->value(), reset ? 0 : 70);
        // After a reset the status is truly empty and not the twelve blanks it starts with.
        QCOMPARE(status->text(), reset ? QString() : QStringLiteral("Connected"));
    }

    void button3ThroughTheSeam_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QVariant>("answer");  // null: cancelled
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("button5");
        // The expected form of a chosen path: cleaned, then written with the platform's
        // separators. The rows give the dialog's answer with forward slashes, so the handler has
        // to convert it.
        const QString chosen = QDir::toNativeSeparators(QDir::cleanPath(scratch_.filePath("school.fdb")));
        QTest::newRow("cancelled") << "" << QVariant() << "" << false;
        QTest::newRow("cancelled keeps typed path") << "/old.fdb" << QVariant() << "/old.fdb" << false;
        QTest::newRow("confirmed") << "" << QVariant(scratch_.filePath("school.fdb")) << chosen << true;
        // The field already holds this path, so confirming changes no text. Button5 must appear
        // all the same, which rules out relying on a change of the text alone.
        QTest::newRow("same file as before") << chosen << QVariant(scratch_.filePath("school.fdb")) << chosen << true;
        // A bare file name is completed with the current folder, so the path stays right if the
        // working folder changes later.
        QTest::newRow("relative answer made full")
            << "" << QVariant("school.fdb") << QDir::toNativeSeparators(QDir::current().filePath("school.fdb"))
            << true;
    }
    void button3ThroughTheSeam() {
        QFETCH(QString, before);
        QFETCH(QVariant, answer);
        QFETCH(QString, after);
        QFETCH(bool, button5);

        // A null answer leaves fileAnswer unset, which the recorded dialog treats as the user
        // cancelling.
        if (!answer.isNull())
            log_->fileAnswer = answer.toString();
        TForm1* form = openWindow();
        auto* path = control<QLineEdit>(form, "dbname");
        path->setText(before);
        QTest::mouseClick(control(form, "Button3"), Qt::LeftButton);
        // Comparing the whole list also shows that one click asked for a file exactly once, and
        // with both filters in this order.
        QCOMPARE(log_->fileFilters, QStringList{"FireBird database (*.fdb);;Any files (*)"});
        QCOMPARE(path->text(), after);
        QCOMPARE(control(form, "Button5")->isVisible(), button5);
    }

    void button3RealFileDialog_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("file chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void button3RealFileDialog() {
        QFETCH(bool, accept);
        const QString file = scratch_.filePath("real-dialog.fdb");
        TForm1* form = openWindow(realDialogs(log_), testIni_);

        QStringList filters;
        QString preselected;
        // Has to be in place before the click: a modal dialog runs its own event loop inside the
        // click, so the answer must come from there or the test would never get past it.
        ModalAnswer answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // Should another modal window come up, it is closed so that the run does not hang. The
            // filters then stay empty and the comparison below reports the failure.
            if (!dialog) {
                modal->close();
                return;
            }
            filters = dialog->nameFilters();
            preselected = dialog->selectedNameFilter();
            if (accept) {
                dialog->selectFile(file);
                // QFileDialog narrows accept to protected, while QDialog has it public. The cast
                // passes the access check, and since the function is virtual the file dialog's own
                // version still runs.
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        QTest::mouseClick(control(form, "Button3"), Qt::LeftButton);
        QVERIFY(answer.answered());
        // The inner parentheses keep the commas of the braced list from being read as further
        // arguments of the macro.
        QCOMPARE(filters, (QStringList{"FireBird database (*.fdb)", "Any files (*)"}));
        QCOMPARE(preselected, QStringLiteral("FireBird database (*.fdb)"));
        QCOMPARE(control<QLineEdit>(form, "dbname")->text(), accept ? QDir::toNativeSeparators(file) : QString());
        QCOMPARE(control(form, "Button5")->isVisible(), accept);
    }

    // ---- the default error dialog ----------------------------------------------------

    void defaultErrorText_data() {
        // The rule looks at the last character alone: a full stop there is kept, and anything else
        // gets one, so "Really?" becomes "Really?." and a text of several lines gets its stop on
        // the last line.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full stop added") << "Access denied" << "Access denied.";
        QTest::newRow("full stop kept") << "Disk Full." << "Disk Full.";
        QTest::newRow("ellipsis kept") << "Wait..." << "Wait...";
        QTest::newRow("other mark gets one") << "Really?" << "Really?.";
        QTest::newRow("several lines") << "Dynamic SQL Error\nTable unknown\nCLASS"
                                       << "Dynamic SQL Error\nTable unknown\nCLASS.";
        QTest::newRow("Cyrillic") << "Помилка" << "Помилка.";
    }
    void defaultErrorText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(talviron::app::defaultErrorText(message),
                 shown + "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
    }

    void exportErrorAnswered_data() {
        // These texts make the export fail before it starts: a letter after the digits, a blank
        // after them, and nothing at all. Each must be quoted in the message just as it was typed.
        QTest::addColumn<QString>("firstNumber");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("exits");
        QTest::addColumn<QString>("statusBefore");
        QTest::addColumn<QString>("statusAfter");
        const QString connected = QStringLiteral("Connected");
        const QString exported = QStringLiteral("Дамп для імпорту створено!");
        QTest::newRow("OK clicked") << "12a" << "ok" << false << connected << connected;
        QTest::newRow("Escape") << "12 " << "escape" << false << connected << connected;
        QTest::newRow("Enter takes the default") << "" << "enter" << false << connected << connected;
        // The exit is recorded in the log instead of ending the process, so the test can check
        // that Abort asked for exit code 0 exactly once.
        QTest::newRow("Abort clicked") << "12a" << "abort" << true << connected << connected;
        // A failure never sits under an earlier export's success text.
        QTest::newRow("after a successful export") << "12a" << "ok" << false << exported << QString();
    }
    void exportErrorAnswered() {
        QFETCH(QString, firstNumber);
        QFETCH(QString, answer);
        QFETCH(bool, exits);
        QFETCH(QString, statusBefore);
        QFETCH(QString, statusAfter);

        TForm1* form = openWindow(realDialogs(log_), testIni_);
        showExportControls(form);
        auto* bar = control<QProgressBar>(form, "pbar");
        auto* status = control<QLabel>(form, "Label1");
        // A value that no step of this test would produce by itself, so that the comparison
        // further down shows the failed export left the bar alone.
        bar->setValue(40);
        status->setText(statusBefore);
        retype(control<QLineEdit>(form, "Edit1"), firstNumber);

        SeenBox seen;
        // Set up before the click, because the box blocks inside it. The callback holds its own
        // copy of the answer, and what the box showed is gathered in seen, to be checked after the
        // box is gone.
        ModalAnswer reply = answerBox(seen, [answer](QMessageBox* box) {
            if (answer == "ok")
                box->button(QMessageBox::Ok)->click();
            else if (answer == "abort")
                box->button(QMessageBox::Abort)->click();
            else
                QTest::keyClick(box, answer == "escape" ? Qt::Key_Escape : Qt::Key_Return);
        });
        QTest::mouseClick(control(form, "Button2"), Qt::LeftButton);

        QVERIFY(reply.answered());
        QCOMPARE(seen.title, QStringLiteral("TALVIRON"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.text, "\"" + firstNumber +
                                "\" is an invalid integer.\n\nPress OK to ignore and risk data corruption.\n"
                                "Press Abort to kill the program.");
        QCOMPARE(seen.buttons, QMessageBox::Ok | QMessageBox::Abort);
        QCOMPARE(seen.defaultButton, QMessageBox::Ok);
        // Escape and Enter both lead to OK, so dismissing the box in haste cannot end the program.
        QCOMPARE(seen.escapeButton, QMessageBox::Ok);
        QCOMPARE(log_->exits, exits ? QList<int>{0} : QList<int>{});
        // The failed export left the bar, and the window goes on.
        QCOMPARE(bar->value(), 40);
        QCOMPARE(status->text(), statusAfter);
        // After Abort the real program would be gone, so using the window further is checked only
        // for the other answers.
        if (!exits) {
            QTest::mouseClick(control(form, "Button4"), Qt::LeftButton);
            QVERIFY(!control<QLineEdit>(form, "fbhost")->isReadOnly());
        }
    }

    // ---- the findings window -------------------------------------------------------

    // Hundreds of findings beside the main window: every one is there,
    // grouped under its kind and count, the window fits the screen, copy
    // and save hand over all of it.
    void findingsWindowShowsCopiesAndSavesEveryFinding() {
        TForm1* form = openWindow();
        const ManyFindings many = manyFindings();
        QCOMPARE(many.findings.size(), size_t(300));
        const QString proposed = scratch_.filePath("11findings.txt");
        // Lives on the stack with the main window as parent. It is destroyed at the end of this
        // function, before cleanup deletes the main window, so the parent no longer lists it as a
        // child to delete.
        talviron::app::FindingsWindow window(many.findings, proposed, recordingDialogs(log_).saveFile, form);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(window.windowTitle(), QStringLiteral("TALVIRON"));
        QVERIFY2(control<QLabel>(&window, "heading")->text().contains("(300)"),
                 qPrintable(control<QLabel>(&window, "heading")->text()));
        auto* shown = control<QPlainTextEdit>(&window, "findingsText");
        QCOMPARE(shown->toPlainText(), many.expectedText);
        QCOMPARE(window.text(), many.expectedText);

        // On the screen, whole, and the list scrolls rather than grows.
        const QScreen* screen = window.screen();
        // Whoever runs the tests can name the expected screen size in this variable, written as
        // 1366x768. Then a run on another screen fails here instead of passing under conditions
        // nobody meant; unset, the check is left out.
        const QString expectedScreen = qEnvironmentVariable("TALVIRON_TEST_SCREEN");
        if (!expectedScreen.isEmpty())
            QCOMPARE(QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height()), expectedScreen);
        QVERIFY2(screen->availableGeometry().contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                                .arg(window.frameGeometry().x()).arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width()).arg(window.frameGeometry().height())
                                .arg(screen->availableGeometry().width()).arg(screen->availableGeometry().height())));
        // A scroll range above zero means that the text is taller than its view, so the window was
        // kept to the screen's size and not stretched to hold 300 findings.
        QVERIFY(shown->verticalScrollBar()->maximum() > 0);

        // Emptied first, so that a text left from an earlier test cannot pass for the copied one.
        QApplication::clipboard()->clear();
        QTest::mouseClick(control(&window, "copyButton"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), many.expectedText);

        // Set after the window was built, since the recorded save dialog looks up its answer at
        // the time of the click. The answer differs from the proposed name, so the two checks
        // below cannot be mixed up.
        log_->saveAnswer = scratch_.filePath("saved findings.txt");
        QTest::mouseClick(control(&window, "saveButton"), Qt::LeftButton);
        QCOMPARE(log_->saveProposals, QStringList{proposed});
        // Bytes are compared and not text: the file must be UTF-8 with plain line feeds and no
        // byte order mark, on Windows too.
        QCOMPARE(fileBytes(*log_->saveAnswer), many.expectedText.toUtf8());
        QVERIFY(control<QLabel>(&window, "outcome")->text().contains(QDir::toNativeSeparators(*log_->saveAnswer)));

        // A folder that cannot take the file: said in the window, nothing lost.
        log_->saveAnswer = scratch_.filePath("no-such-folder/findings.txt");
        QTest::mouseClick(control(&window, "saveButton"), Qt::LeftButton);
        QVERIFY2(control<QLabel>(&window, "outcome")->text().startsWith("Не вдалося зберегти"),
                 qPrintable(control<QLabel>(&window, "outcome")->text()));
        QVERIFY(window.isVisible());
    }

    // The export's end hands its findings to the window through the seam,
    // which starts the save dialog beside the export file (in the working
    // folder when none was written) at <grade>findings.txt; no findings, no
    // window.
    void findingsOfAnExportGoThroughTheSeam() {
        talviron::exporter::ExportResult result;
        result.gradeText = "9";
        auto dialogs = recordingDialogs(log_);
        // With an empty list and an untouched comparison no window may appear, so nothing is
        // recorded.
        talviron::app::showFindings(nullptr, dialogs, result);
        QVERIFY(log_->findings.isEmpty());

        result.findings = {{FindingKind::NoSeries, std::nullopt, "Серію не вказано"}};
        // Runs while the findings window exists and presses its save button, which makes the
        // proposed path show up in the log. It stays in force for both later calls.
        log_->onFindings = [](talviron::app::FindingsWindow& window) {
            QTest::mouseClick(control(&window, "saveButton"), Qt::LeftButton);
        };
        talviron::app::showFindings(nullptr, dialogs, result);
        QCOMPARE(log_->findings, QStringList{"Серію не вказано — 1\nСерію не вказано\n"});
        // No export file is set in the result yet, so the proposal falls back on the current
        // folder, and the grade "9" gives the file its name.
        QCOMPARE(log_->saveProposals, QStringList{QDir::current().absoluteFilePath("9findings.txt")});

        // Beside the file, wherever the export went.
        result.file = talviron::app::nativePath(scratch_.filePath("Документи/9students.json"));
        talviron::app::showFindings(nullptr, dialogs, result);
        QCOMPARE(log_->saveProposals.last(), scratch_.filePath("Документи/9findings.txt"));
    }

    // What changed since the previous file, in a section of its own under
    // the findings, totals first; copied and saved with them.
    void findingsWindowShowsWhatChangedInASectionOfItsOwn() {
        TForm1* form = openWindow();
        const ManyFindings many = manyFindings();
        const ex::PreviousComparison comparison = thousandsOfChanges();
        // Checks the sample itself: all 3000 pupils must be paired with their earlier entries. If
        // they were taken as removed and added, the rest of the test would look at another kind of
        // text.
        QCOMPARE(comparison.changes.changed, size_t(3000));
        const QString headline = QString::fromStdString(ex::ChangesHeadline(comparison.changes));
        const QString details = QString::fromStdString(ex::ChangesText(comparison.changes));
        QCOMPARE(headline, QStringLiteral("Порівняно з попереднім файлом: змінено: 3000"));
        // The last pupil is looked for, so a list cut short would be noticed. The leading line
        // feed ties the match to the start of a line.
        QVERIFY(details.contains(QStringLiteral("\nПрізвище-2999 Ім’я-2999 Олександрівна → Прізвище-2999-Нове Ім’я-2999 "
                                                "Олександрівна, клас 11-99 (можливо, це інший учень")));
        talviron::app::FindingsWindow window(many.findings, comparison, scratch_.filePath("11findings.txt"),
                                             recordingDialogs(log_).saveFile, form);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(control<QPlainTextEdit>(&window, "findingsText")->toPlainText(), many.expectedText);
        QCOMPARE(control<QLabel>(&window, "changesHeading")->text(), headline);
        auto* changes = control<QPlainTextEdit>(&window, "changesText");
        QCOMPARE(changes->toPlainText(), details);
        for (const char* name : {"findingsText", "changesHeading", "changesText"})
            QVERIFY2(control(&window, name)->isVisible(), name);
        QVERIFY(window.screen()->availableGeometry().contains(window.frameGeometry()));
        QVERIFY(changes->verticalScrollBar()->maximum() > 0);
        // However long the list of changes is, the findings above it must keep more than three
        // lines of height instead of being squeezed away.
        QVERIFY(control(&window, "findingsText")->height() > 3 * changes->fontMetrics().lineSpacing());

        // The shape that copy and save must hand over: the findings, a blank line, the headline,
        // then the details. The blank line comes from the line feed that ends the findings plus
        // the one added here.
        const QString all = many.expectedText + "\n" + headline + "\n" + details;
        QCOMPARE(window.text(), all);
        QApplication::clipboard()->clear();
        QTest::mouseClick(control(&window, "copyButton"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), all);
        QCOMPARE(control<QLabel>(&window, "outcome")->text(),
                 QStringLiteral("Зауваження і порівняння скопійовано в буфер обміну."));
        log_->saveAnswer = scratch_.filePath("changes.txt");
        QTest::mouseClick(control(&window, "saveButton"), Qt::LeftButton);
        QCOMPARE(fileBytes(*log_->saveAnswer), all.toUtf8());

        // The list of changes takes its turn in the keys' order.
        const QStringList order{"findingsText", "changesText", "copyButton", "saveButton", "closeButton"};
        // Starts at the top of the window, so four Tabs must pass the remaining four controls. The
        // order without changes, lacking changesText, is checked in
        // findingsWindowClosesFromTheKeyboard.
        control(&window, "findingsText")->setFocus();
        QStringList walked{QApplication::focusWidget()->objectName()};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, order);
    }

    // After an export: the comparison alone when there are no findings, a
    // previous file that could not be compared said so, and nothing at all
    // when nothing changed or there was no previous file.
    void comparisonOfAnExportGoesThroughTheSeam() {
        // Two pupils against one gives the smallest real change: Гнатюк is gone, so the counts go
        // from 2 to 1 and one removal is listed.
        const ex::StudentTable pupils{{"Бондар", "Анна", "Петрівна", "2", "11А", 1, 2},
                                      {"Гнатюк", "Іван", "Олегович", "1", "11А", 2, 1}};
        const ex::StudentTable onePupil{{"Бондар", "Анна", "Петрівна", "2", "11А", 1, 2}};
        std::int32_t first = 1;
        const std::string previous = ex::test::documentText(pupils, ex::GroupClasses(pupils), "AB", true, first);
        ex::ExportResult result;
        result.gradeText = "11";
        QStringList shown;
        // Notes the heading and which of the three parts are visible while the window is up. It
        // writes to a local list by reference, so it may be called only while this test runs.
        log_->onFindings = [&shown](talviron::app::FindingsWindow& window) {
            QStringList visible;
            for (const char* name : {"findingsText", "changesHeading", "changesText"})
                if (control(&window, name)->isVisible())
                    visible << name;
            shown << control<QLabel>(&window, "heading")->text() + " | " + visible.join(' ');
        };
        const auto dialogs = recordingDialogs(log_);

        // The same pupils on both sides: the comparison succeeds but has nothing to tell. Together
        // with the case of no previous file below, it must open no window.
        result.comparison = comparisonOf(previous, pupils);
        QCOMPARE(result.comparison.outcome, ex::PreviousComparison::Outcome::Compared);
        talviron::app::showFindings(nullptr, dialogs, result);
        // Cleared before the outcome is set, so that no changes from the comparison before it are
        // carried into this case.
        result.comparison = {};
        result.comparison.outcome = ex::PreviousComparison::Outcome::NoPreviousFile;
        talviron::app::showFindings(nullptr, dialogs, result);
        QVERIFY(log_->findings.isEmpty());

        result.comparison = comparisonOf(previous, onePupil);
        talviron::app::showFindings(nullptr, dialogs, result);
        // This text is no export file at all. The outcome must be told to the user, unlike that of
        // a missing previous file, which is silent.
        result.comparison = comparisonOf("previous", onePupil);
        talviron::app::showFindings(nullptr, dialogs, result);
        // The record of the new file not written: said, whatever the comparison.
        result.comparison = {};
        result.comparison.outcome = ex::PreviousComparison::Outcome::NoPreviousFile;
        // u8: Windows would read a plain narrow text in its ANSI code page.
        result.recordNotWritten = std::filesystem::path(u8"/home/секретар/.local/share/TALVIRON/records");
        talviron::app::showFindings(nullptr, dialogs, result);
        // Five calls and three entries: the two silent cases left nothing, and the three others
        // are recorded in the order they were made.
        QCOMPARE(log_->findings,
                 (QStringList{"Порівняно з попереднім файлом: −1\nУчнів було 2, тепер 1.\nУчнів упізнано за "
                              "іменами: запису про учнів цього файлу немає (файл зроблено на іншому комп’ютері, "
                              "іншим користувачем або старішою версією програми).\n\nВилучено (1):\nГнатюк Іван "
                              "Олегович, клас 11А\n\nУчнів у класах (було → тепер):\n11А: 2 → 1\n",
                              "Попередній файл не порівняно: він пошкоджений або обірваний.\n",
                              "Файл записано, але запис про його учнів зберегти не вдалося (папка "
                              "«/home/секретар/.local/share/TALVIRON/records»): наступне порівняння з цим файлом "
                              "упізнає учнів лише за іменами.\n"}));
        // The list of changes is visible only in the first window. The other two have a single
        // sentence to say, so the heading carries it, and the text above does not promise a list
        // to copy.
        QCOMPARE(shown, (QStringList{"Файл створено, зауважень до даних немає. Нижче — що змінилося від "
                                     "попереднього файлу; список можна скопіювати або зберегти. | changesHeading "
                                     "changesText",
                                     "Файл створено, зауважень до даних немає. | changesHeading",
                                     "Файл створено, зауважень до даних немає. | changesHeading"}));
    }

    // Another year's file under this name: the summary says so and the
    // window does not list every pupil until asked; then it is copied and
    // saved as shown.
    void findingsWindowSummarisesAnotherYearsFile() {
        // Eighty-four pupils in three classes of 28. Surname, patronymic, sex and number all
        // differ between the years, and the numbers 0 to 83 and 100 to 183 do not overlap, so
        // nobody can be paired. The given name they share must not be enough.
        ex::StudentTable lastYear, thisYear;
        for (int i = 0; i < 84; ++i) {
            const std::string classKey = "11-" + std::to_string(i / 28);
            lastYear.push_back({"Минулий-" + std::to_string(i), "Ім’я", "Петрівна", "2", classKey, i, 2});
            thisYear.push_back({"Теперішній-" + std::to_string(i), "Ім’я", "Іванович", "1", classKey, 100 + i, 1});
        }
        std::int32_t first = 1;
        const ex::PreviousComparison comparison =
            comparisonOf(ex::test::documentText(lastYear, ex::GroupClasses(lastYear), "АБ", true, first), thisYear);
        QVERIFY(comparison.changes.anotherRoster());
        talviron::app::FindingsWindow window({}, comparison, scratch_.filePath("11findings.txt"),
                                             recordingDialogs(log_).saveFile);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(control<QLabel>(&window, "changesHeading")->text().startsWith(
            QStringLiteral("Попередній файл схожий на файл іншого року або іншого класу: спільних учнів лише 0 з 84")));
        auto* changes = control<QPlainTextEdit>(&window, "changesText");
        const QString summary = changes->toPlainText();
        // One surname serves as a probe: pupil 17 is in the middle of class 11-0 (17 / 28 = 0), so
        // finding the name would mean that the full list was shown after all.
        QVERIFY2(!summary.contains(QStringLiteral("Минулий-17")), qPrintable(summary));
        QVERIFY(summary.contains(QStringLiteral("іншого року або іншого класу")));
        QVERIFY(control(&window, "showAllButton")->isVisible());
        // text() is what copy and save work from, so it has to follow the summary on display and
        // not the hidden full list.
        QVERIFY(!window.text().contains(QStringLiteral("Минулий-17")));

        // One way only: the full list takes the summary's place in the same field, and the button
        // goes away because there is nothing more to show.
        QTest::mouseClick(control(&window, "showAllButton"), Qt::LeftButton);
        const QString all = QString::fromStdString(ex::ChangesText(comparison.changes));
        QCOMPARE(changes->toPlainText(), all);
        QVERIFY(all.contains(QStringLiteral("\nМинулий-17 Ім’я Петрівна, клас 11-0\n")));
        QVERIFY(!control(&window, "showAllButton")->isVisible());
        QVERIFY(window.text().endsWith(all));
    }

    void findingsWindowClosesFromTheKeyboard_data() {
        // The number of Tabs picks the control that has the focus when the key comes, counted from
        // the list: 0 is the list, 2 is Save and 3 is Close.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("tabs");  // Tab presses before the key
        QTest::newRow("Enter in the list") << int(Qt::Key_Return) << 0;
        // Qt has separate codes for the main and the keypad Enter, so a handler that knew just one
        // of them would fail one of these rows.
        QTest::newRow("keypad Enter in the list") << int(Qt::Key_Enter) << 0;
        QTest::newRow("Escape in the list") << int(Qt::Key_Escape) << 0;
        QTest::newRow("Enter on Close") << int(Qt::Key_Return) << 3;
        QTest::newRow("Escape on Save") << int(Qt::Key_Escape) << 2;
    }
    void findingsWindowClosesFromTheKeyboard() {
        QFETCH(int, key);
        QFETCH(int, tabs);
        const ManyFindings many = manyFindings();
        talviron::app::FindingsWindow window(many.findings, scratch_.filePath("x.txt"), recordingDialogs(log_).saveFile);
        window.show();
        window.activateWindow();
        // Key presses and focus mean something only in an active window, so the test waits for
        // that before it asks who has the focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(control<QPushButton>(&window, "closeButton")->isDefault());

        // The list first, then the buttons, and round again.
        const QStringList order{"findingsText", "copyButton", "saveButton", "closeButton", "findingsText"};
        // The walk ends where it began, on the list, so the Tabs counted for the row below start
        // from a known place.
        QCOMPARE(QApplication::focusWidget()->objectName(), order.first());
        QStringList walked{order.first()};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, order);

        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY(!window.isVisible());
        // Enter and Escape must close the window and do nothing else; with the focus on Save,
        // Escape must not ask for a file.
        QVERIFY(log_->saveProposals.isEmpty());
    }

    // ---- connect and close without a server ------------------------------------------

    void connectToNoServerShowsItsErrorOnly() {
        TForm1* form = openWindow();
        // The host field is locked until this press. The port field stays locked even then, so the
        // port is given as part of the host text, after the slash.
        QTest::mouseClick(control(form, "Button4"), Qt::LeftButton);
        // Port 1 on the loopback: refused at once, nothing listens there.
        retype(control<QLineEdit>(form, "fbhost"), "127.0.0.1/1");
        // Typed and not set by code, since only an edit by the user brings up Button5, which the
        // next step clicks.
        typeText(control(form, "dbname"), "/nowhere/school.fdb");
        QTest::mouseClick(control(form, "Button5"), Qt::LeftButton);

        QTRY_COMPARE(log_->messages.size(), 1);
        QVERIFY2(log_->messages.first().startsWith("EIBInterBaseError: "), qPrintable(log_->messages.first()));
        // More than the prefix must be there, so the user gets the actual reason and not just the
        // name of the error class.
        QVERIFY(log_->messages.first().size() > int(strlen("EIBInterBaseError: ")));
        // A failed connect is told as a plain message. It must not go through the error dialog
        // that offers to abort the program.
        QVERIFY(log_->errors.isEmpty());
        // Still "database chosen".
        QCOMPARE(control<QLabel>(form, "Label1")->text(), kTwelveSpaces);
        QVERIFY(control(form, "Button5")->isVisible());
        for (const char* name : {"Label2", "Edit1", "ComboBox1", "Button2", "pbar", "seriya"})
            QVERIFY2(!control(form, name)->isVisible(), name);
        QVERIFY(!control(form, "Button2")->isEnabled());
    }

    // Without a connection there is nothing to ask about, so the window must accept the close at
    // once. cleanup closes it a second time, which does no harm to a hidden window.
    void closingWithoutConnectAsksNothing() {
        TForm1* form = openWindow();
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QVERIFY(log_->errors.isEmpty());
        QVERIFY(log_->messages.isEmpty());
    }
};

// Creates the application object and runs the private slots as tests, feeding each from the slot
// of the same name with _data where there is one. The moc file is included below because a class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(WindowUnitTests)
#include "window_unit_tests.moc"
