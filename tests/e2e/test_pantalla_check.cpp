/*
 * Runs the program named by PANTALLA_CHECK as a child process on display documents and compares
 * its exit code, standard output and standard error with what each case expects. Most documents
 * are made in memory, by parsing the worked example, applying a change to it and sending the
 * result through standard input. An accepted document exits 0 with its records on standard output,
 * a refused one exits 1, and an unusable command line exits 2. With --strict, a warning also exits
 * 1. The fixtures are read from the folder in PANTALLA_FIXTURES, so both variables must be set.
 */
#include "support/process_run.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>

using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

ProcessRun check(const QStringList& arguments, const QByteArray& input = {}) {
    return runProcess(qEnvironmentVariable("PANTALLA_CHECK"), arguments, input);
}

QString fixture(const QString& name) {
    return qEnvironmentVariable("PANTALLA_FIXTURES") + u'/' + name;
}

// A file that cannot be opened gives an empty array, not an error here. The failure appears later:
// parsing the empty text throws in changedExample, and a comparison with the expected records
// fails.
QByteArray readFixture(const QString& name) {
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Json = nlohmann::ordered_json;
using Change = std::function<void(Json&)>;

// The worked example with one change made to it.
QByteArray changedExample(const Change& change) {
    // The ordered JSON type keeps the keys in the fixture's order, so the document sent differs
    // from the example only in the change made and in spacing.
    Json document = Json::parse(readFixture(u"worked_example.json"_s).toStdString());
    change(document);
    return QByteArray::fromStdString(document.dump());
}

// This and the next three helpers return references into the document, so assigning to the result
// edits it in place. The non-const operator[] creates a missing key, or fills an array up to a
// missing index with nulls, so a wrong path adds data instead of failing.
Json& sections(Json& document) {
    return document["template"]["sections"];
}

Json& firstPlaylist(Json& document) {
    return sections(document)[0]["playlist"];
}

Json& element(Json& document, int index) {
    return firstPlaylist(document)["elements"][index];
}

Json& overlay(Json& document) {
    return firstPlaylist(document)["overlays"][0];
}

// A copy of the first section at another place, with its own id.
Change addSection(const char* id, int x, int y, int width, int height) {
    // Captured by copy, because the change runs after this function has returned. For id only the
    // pointer is copied, so it must outlive the change, as a string literal does.
    return [=](Json& document) {
        // A copy, not a reference: the edits below must leave the first section alone. The
        // playlist is copied along with the ids of its elements and overlays.
        Json section = sections(document)[0];
        section["id"] = id;
        section["x"] = x;
        section["y"] = y;
        section["width"] = width;
        section["height"] = height;
        sections(document).push_back(section);
    };
}

// The order matters when one change copies what the other edits. With addSection first, the new
// section gets the untouched playlist; the other way round it would carry the edits too.
Change both(const Change& first, const Change& second) {
    return [=](Json& document) {
        first(document);
        second(document);
    };
}

// Splitting text that ends in a newline leaves an empty last item, so empty items are removed.
// Empty output then becomes an empty list, which is what a case without warnings expects.
QStringList linesOf(const QByteArray& text) {
    QStringList lines = QString::fromUtf8(text).split(u'\n');
    lines.removeAll(QString());
    return lines;
}

// These prefixes hold the path with its zero-based index and the id of the item. They are compared
// as parts of whole lines, so any rewording in the program must be repeated here.
const QString kSection = u"pantalla-check: warning: template.sections[0] (section \"s-1\")"_s;
const QString kPlaylist =
    u"pantalla-check: warning: template.sections[0].playlist (section \"s-1\")"_s;
const QString kElement0 =
    u"pantalla-check: warning: template.sections[0].playlist.elements[0] (section \"s-1\", "
    "element \"e-1\")"_s;
const QString kElement1 =
    u"pantalla-check: warning: template.sections[0].playlist.elements[1] (section \"s-1\", "
    "element \"e-2\")"_s;
const QString kOverlay =
    u"pantalla-check: warning: template.sections[0].playlist.overlays[0] (section \"s-1\", "
    "overlay \"o-1\")"_s;
// Filled by chained arg calls in the order start, end, last second of the cycle: 17, 30 and 16
// give "its seconds 17 to 30 never fall within its section's cycle, which counts 0 to 16".
const QString kNeverShown =
    u": its seconds %1 to %2 never fall within its section's cycle, "
    "which counts 0 to %3: it is never shown"_s;
const QString kNotDownloaded =
    u": the picture \"%1\" cannot be downloaded: its name after the last \"/\" is not a file "
    "name"_s;

}  // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. The columns fetched must match the rows in name and type.
class PantallaCheckTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void acceptedDocumentPrintsItsRecords_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("file") << QStringList{fixture(u"worked_example.json"_s)} << QByteArray();
        QTest::newRow("standard input")
            << QStringList{u"-"_s} << readFixture(u"worked_example.json"_s);
    }

    void acceptedDocumentPrintsItsRecords() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        const ProcessRun run = check(arguments, input);
        QCOMPARE(run.exitCode, 0);
        // The worked example draws no warning of its own. The warning cases rely on this, as each
        // expects only the lines its change causes.
        QCOMPARE(run.err, QByteArray());
        const QJsonDocument printed = QJsonDocument::fromJson(run.out);
        QVERIFY(printed.isObject());
        // Comparing parsed documents ignores spacing and key order, so the layout of the output
        // may change without failing here.
        QCOMPARE(printed, QJsonDocument::fromJson(readFixture(u"worked_example.records.json"_s)));
        QVERIFY(run.out.contains("\"y\": 100.0"));  // a real stays a real
    }

    void refusedDocuments_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("error");
        QByteArray example = readFixture(u"worked_example.json"_s);
        // The replacement is made on the text, so it depends on the fixture's exact spacing. If
        // nothing matched, the document would stay valid and the case would fail on its exit code.
        QTest::newRow("broken rule")
            << QByteArray(example).replace("\"duration_in_secs\": 5", "\"duration_in_secs\": 5.0")
            << QByteArray(
                   "template.sections[0].playlist.elements[1].duration_in_secs: expected an "
                   "integer, found a real");
        QTest::newRow("not JSON") << QByteArray("{\"id\": ")
                                  << QByteArray("document: not valid JSON");
        QTest::newRow("root an array")
            << QByteArray("[]") << QByteArray("document: expected an object, found an array");
        // The byte E9 opens a three-byte sequence in UTF-8, but a quote follows it, so the string
        // is malformed.
        QTest::newRow("not UTF-8")
            << QByteArray("{\"id\": \"\xe9\"}") << QByteArray("document: not valid JSON");
        // The number is well formed JSON, but the largest double is about 1.8e308, so it cannot be
        // held and the document is refused.
        QTest::newRow("number beyond a double")
            << QByteArray("{\"id\": 1e400}") << QByteArray("document: not valid JSON");
        // The brackets are never closed either, yet the error expected is the one about depth: the
        // limit of 100 levels must be met before the end of the input.
        QTest::newRow("nested 100000 deep")
            << QByteArray(100000, '[') << QByteArray("document: nested more than 100 levels");
    }

    void refusedDocuments() {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, error);
        const ProcessRun run = check({u"-"_s}, document);
        QCOMPARE(run.exitCode, 1);
        // A refused document prints no records at all, not even those of its valid parts.
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains(error), run.err.constData());
    }

    // Each document is accepted: the records go to standard output and the exit
    // is 0; the warnings, one line each, go to standard error.
    void warnings_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("no sections") << changedExample([](Json& d) { sections(d) = Json::array(); })
                                     << QStringList{
                                            u"pantalla-check: warning: template: no "
                                            "sections: the screen shows nothing but the "
                                            "grey background"_s};
        QTest::newRow("section without width") << changedExample([](Json& d) {
            sections(d)[0]["width"] = 0;
        }) << QStringList{kSection + u": size 0 x 1920: the section has no area and is not seen"_s};
        QTest::newRow("section of negative height")
            << changedExample([](Json& d) { sections(d)[0]["height"] = -5; })
            << QStringList{kSection +
                           u": size 1080 x -5: the section has no area and is not seen"_s};
        // The first two sections fill 0,0 to 2160,1920 and touch at x 1080, so only the third, at
        // 5000,5000, is reported.
        QTest::newRow("section apart from the others")
            << changedExample(both(addSection("s-2", 1080, 0, 1080, 1920),
                                   addSection("s-3", 5000, 5000, 10, 10)))
            << QStringList{
                   u"pantalla-check: warning: template.sections[2] (section \"s-3\"): lies "
                   "apart from the box of the other sections (0,0 to 2160,1920): the screen "
                   "shows the gap between them and shrinks every section to fit it"_s};
        // Sharing the edge at x 1080 is enough to belong together; the different height, 100
        // against 1920, draws no warning.
        QTest::newRow("sections side by side")
            << changedExample(addSection("s-2", 1080, 0, 500, 100)) << QStringList{};
        QTest::newRow("empty playlist")
            << changedExample([](Json& d) { firstPlaylist(d)["elements"] = Json::array(); })
            << QStringList{kPlaylist +
                           u": no elements: the section shows nothing but its overlays"_s};
        QTest::newRow("clock of 0 seconds")
            << changedExample([](Json& d) { element(d, 1)["duration_in_secs"] = 0; })
            << QStringList{kElement1 + u": a clock of 0 seconds is passed over at once"_s};
        QTest::newRow("picture of negative seconds")
            << changedExample([](Json& d) { element(d, 0)["duration_in_secs"] = -3; })
            << QStringList{kElement0 + u": a picture of -3 seconds is passed over at once"_s};
        QTest::newRow("video of 0 seconds")
            << changedExample([](Json& d) {
                   // Type 1 makes the first element a video. Its name is still the picture's,
                   // which draws no warning.
                   element(d, 0)["playlist_element_type"] = 1;
                   element(d, 0)["duration_in_secs"] = 0;
               })
            << QStringList{kElement0 +
                           u": a video of 0 seconds: it counts nothing in its "
                           "section's cycle, which then runs out before its elements "
                           "have all played"_s};
        // This case and the next four vary what follows the last slash: nothing, "..", "." with no
        // slash at all, an empty name, and a name with a colon.
        QTest::newRow("media name ending in /")
            << changedExample([](Json& d) { element(d, 0)["value"] = "media/"; })
            << QStringList{kElement0 + kNotDownloaded.arg(u"media/"_s)};
        QTest::newRow("media name ending in ..")
            << changedExample([](Json& d) { element(d, 0)["value"] = "media/.."; })
            << QStringList{kElement0 + kNotDownloaded.arg(u"media/.."_s)};
        QTest::newRow("media name .")
            << changedExample([](Json& d) { element(d, 0)["value"] = "."; })
            << QStringList{kElement0 + kNotDownloaded.arg(u"."_s)};
        QTest::newRow("empty media name")
            << changedExample([](Json& d) { element(d, 0)["value"] = ""; })
            << QStringList{kElement0 + kNotDownloaded.arg(QString())};
        QTest::newRow("media name with a colon")
            << changedExample([](Json& d) { element(d, 0)["value"] = "media/c:promo.png"; })
            << QStringList{kElement0 + kNotDownloaded.arg(u"media/c:promo.png"_s)};
        // Only x is at fault. The example's own y of 100% lies on the edge, which still counts as
        // inside, since the unchanged example draws no warning.
        QTest::newRow("overlay centred right of its section")
            << changedExample([](Json& d) { overlay(d)["x"] = 140; })
            << QStringList{kOverlay +
                           u": centred at x 140%, y 100%, outside its section: it is "
                           "cut off at the section's edge"_s};
        // The position is given as a string here and is still read as a number, as the -0.5% in
        // the warning shows.
        QTest::newRow("overlay centred above its section")
            << changedExample([](Json& d) { overlay(d)["y"] = "-0.5"; })
            << QStringList{kOverlay +
                           u": centred at x 40.5%, y -0.5%, outside its section: it is "
                           "cut off at the section's edge"_s};
        // The cycle counts 0 to 16 with both ends included: a start of 17 is one second too late,
        // while 16 in the next case is still shown.
        QTest::newRow("overlay after the cycle") << changedExample([](Json& d) {
            overlay(d)["start"] = 17;
            overlay(d)["end"] = 30;
        }) << QStringList{kOverlay + kNeverShown.arg(17).arg(30).arg(16)};
        QTest::newRow("overlay on the cycle's last second") << changedExample([](Json& d) {
            overlay(d)["start"] = 16;
            overlay(d)["end"] = 30;
        }) << QStringList{};
        QTest::newRow("overlay before the cycle") << changedExample([](Json& d) {
            overlay(d)["start"] = -9;
            overlay(d)["end"] = -1;
        }) << QStringList{kOverlay + kNeverShown.arg(-9).arg(-1).arg(16)};
        // Both 8 and 2 lie within the cycle, but no second is at once from 8 on and up to 2.
        QTest::newRow("overlay ending before it starts") << changedExample([](Json& d) {
            overlay(d)["start"] = 8;
            overlay(d)["end"] = 2;
        }) << QStringList{kOverlay + kNeverShown.arg(8).arg(2).arg(16)};
        // Each colour gets its own line, the text colour first. G and z are not hexadecimal
        // digits.
        QTest::newRow("unreadable colours")
            << changedExample([](Json& d) {
                   overlay(d)["color"] = "#GG0000";
                   overlay(d)["background_color"] = "#00000z80";
               })
            << QStringList{
                   kOverlay + u": color \"#GG0000\" cannot be read: the overlay is not shown"_s,
                   kOverlay +
                       u": background_color \"#00000z80\" cannot be read: the overlay is not shown"_s};
        QTest::newRow("short colour reads as black")
            << changedExample([](Json& d) { overlay(d)["color"] = "#FFF"; }) << QStringList{};
        // The colour and the position would each draw a warning on an active overlay; switching it
        // off silences both.
        QTest::newRow("inactive overlay") << changedExample([](Json& d) {
            overlay(d)["is_active"] = false;
            overlay(d)["color"] = "#GG0000";
            overlay(d)["x"] = 140;
        }) << QStringList{};
        // The second section's size is reported before the first section's playlist, so the
        // sections themselves are checked ahead of what they contain.
        QTest::newRow("several, in document order")
            << changedExample(both(addSection("s-2", 1080, 0, 0, 1920),
                                   [](Json& d) {
                                       element(d, 1)["duration_in_secs"] = 0;
                                       overlay(d)["x"] = -1;
                                   }))
            << QStringList{
                   u"pantalla-check: warning: template.sections[1] (section \"s-2\"): size 0 x "
                   "1920: the section has no area and is not seen"_s,
                   kElement1 + u": a clock of 0 seconds is passed over at once"_s,
                   kOverlay +
                       u": centred at x -1%, y 100%, outside its section: it is cut off "
                       "at the section's edge"_s};
    }

    void warnings() {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, expected);
        const ProcessRun run = check({u"-"_s}, document);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QJsonDocument::fromJson(run.out).isObject());
        // Comparing whole lists fixes the text, the number and the order of the warnings, so an
        // unexpected extra line fails too.
        QCOMPARE(linesOf(run.err), expected);
    }

    // Under --strict a warning and a refusal both exit 1; the warned column tells them apart by
    // what is on standard error.
    void strictExitCodes_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("warned");
        QTest::newRow("clean document") << readFixture(u"worked_example.json"_s) << 0 << false;
        QTest::newRow("a warning")
            << changedExample([](Json& d) { element(d, 1)["duration_in_secs"] = 0; }) << 1 << true;
        QTest::newRow("refused document") << QByteArray("[]") << 1 << false;
    }

    void strictExitCodes() {
        QFETCH(QByteArray, document);
        QFETCH(int, exitCode);
        QFETCH(bool, warned);
        const ProcessRun run = check({u"--strict"_s, u"-"_s}, document);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.err.contains("warning:"), warned);
        if (warned) {
            // The records are still printed: the warnings are about an accepted document.
            QVERIFY(QJsonDocument::fromJson(run.out).isObject());
        }
    }

    // Exit 2 keeps a command line that cannot be used, or a file that cannot be read, apart from a
    // document that was read and refused.
    void unusableInvocations_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no argument") << QStringList{};
        QTest::newRow("two arguments") << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("missing file") << QStringList{u"/nonexistent/display.json"_s};
        QTest::newRow("a folder") << QStringList{QDir::tempPath()};
        QTest::newRow("strict without a file") << QStringList{u"--strict"_s};
        QTest::newRow("unknown option") << QStringList{u"--lenient"_s, u"-"_s};
        // The option is accepted only ahead of the file, so here the invocation is turned down
        // although both words are known.
        QTest::newRow("strict after the file") << QStringList{u"-"_s, u"--strict"_s};
    }

    void unusableInvocations() {
        QFETCH(QStringList, arguments);
        const ProcessRun run = check(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY(!run.err.isEmpty());
    }
};

// The guiless main creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(PantallaCheckTest)
#include "test_pantalla_check.moc"
