/*
 * Checks parseDisplayDocument, which turns the JSON text of a display into template, section,
 * playlist, element and overlay records or throws ParseError. Most tests load the worked example,
 * change one value in it, turn it back into text and parse that, so whatever differs in the result
 * comes from that one change. The remaining tests hand over raw bytes, for input that is not a
 * JSON object or is nested very deeply. Tables of rows drive the larger tests, each row pairing an
 * input with the expected message or value. Together they fix which wrong types are refused, which
 * fall back to a default, and the exact wording of the refusals.
 */
#include "models/display.h"
#include "models/parse_error.h"

#include <QFile>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace pantalla;
using namespace Qt::StringLiterals;

// Lets ElementType be stored in a QTest data table, as the "type" column of elementTypeCodes_data
// needs. The macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(pantalla::ElementType)
using Json = nlohmann::json;

namespace {

// Marks "take this key out" in a replacement column. It is not valid JSON text, so it cannot be
// mistaken for a value a row wants to put in.
const char* const kRemove = "<remove>";

// Reads the fixture afresh on each call, so a test can edit the returned document without touching
// what another test sees. PANTALLA_FIXTURES_DIR must be a string literal, since it is joined to
// the file name by literal concatenation.
Json workedExample() {
    QFile file(QStringLiteral(PANTALLA_FIXTURES_DIR "/worked_example.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        // Ends the whole run rather than one test, because nearly all the tests build on this
        // file.
        qFatal("worked example missing");
    }
    return Json::parse(file.readAll().toStdString());
}

// The worked example with the value at `pointer` replaced by `replacement`
// (JSON text), or removed.
QByteArray patched(const QString& pointer, const QString& replacement) {
    Json document = workedExample();
    const Json::json_pointer at(pointer.toStdString());
    // A value cannot delete itself, so removal goes through its parent, with the last part of the
    // pointer as the key. That works for members of objects only; a pointer ending in an array
    // index would make erase throw. Erasing a key that is not there changes nothing and raises no
    // error.
    if (replacement == QLatin1StringView(kRemove)) {
        document[at.parent_pointer()].erase(at.back());
    } else {
        // Adds the key if the document lacks it, otherwise overwrites it. The replacement passes
        // through parse and dump, so its JSON type survives but its spelling may not: 5e0 is
        // written out as 5.0.
        document[at] = Json::parse(replacement.toStdString());
    }
    return QByteArray::fromStdString(document.dump());
}

// JSON pointers to the fixture's records, extended with "/key" by the rows. Element 0 is the
// picture lasting 10 seconds and element 1 the clock lasting 5, and several expectations depend on
// that order.
const QString kElement0 = QStringLiteral("/template/sections/0/playlist/elements/0");
const QString kElement1 = QStringLiteral("/template/sections/0/playlist/elements/1");
const QString kOverlay = QStringLiteral("/template/sections/0/playlist/overlays/0");
const QString kSection = QStringLiteral("/template/sections/0");
const QString kPlaylist = QStringLiteral("/template/sections/0/playlist");

// The worked example with an extra key whose value brings the nesting, counting
// the root object, to `levels`.
QByteArray nestedWorkedExample(int levels, char open, char close) {
    const QByteArray document = QByteArray::fromStdString(workedExample().dump());
    // The root object is itself one level, so the value gets levels - 1 brackets: 100 levels means
    // 99 "[" inside the root. The comma at the end is needed because the example's own members
    // follow.
    const QByteArray extra =
        "\"extra\":" + QByteArray(levels - 1, open) + QByteArray(levels - 1, close) + ",";
    // Byte 0 of the dumped text is the opening brace, so the extra key becomes the first member.
    // Splicing text avoids building the deep value as a Json, whose dump would recurse through it.
    return document.left(1) + extra + document.mid(1);
}

// Objects in objects, `levels` deep, closing round a number.
QByteArray nestedObjects(int levels) {
    // Objects need a key at each level, so repeating one bracket is not enough here. With levels 2
    // the result is {"a":{"a":1}}.
    QByteArray text;
    for (int i = 0; i < levels; ++i) {
        text += "{\"a\":";
    }
    return text + "1" + QByteArray(levels, '}');
}

// The reference leads into what display holds, so display must live as long as it is used. Without
// a section, at(0) throws std::out_of_range, so tests with an empty section list must not call
// this.
const Playlist& onlyPlaylist(const pantalla::Display& display) {
    return *display.template_.sections.at(0).playlist;
}

}  // namespace

// Each private slot is a test, except those ending in _data: QTest runs such a slot first to fill
// a table, then runs the test of the same name once for each row. Renaming one of the pair without
// the other breaks the link.
class DisplayParsingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Parses the unchanged example and compares the records field by field, so the other tests can
    // rely on these starting values. The casts to std::size_t and qint64 are there because
    // QCOMPARE wants the same type on both sides.
    void workedExampleGivesItsRecords() {
        const pantalla::Display display =
            parseDisplayDocument(QByteArray::fromStdString(workedExample().dump()));
        QVERIFY(display.template_.isVertical);
        QCOMPARE(display.template_.sections.size(), std::size_t(1));
        const auto& section = display.template_.sections[0];
        QCOMPARE(section.x, qint64(0));
        QCOMPARE(section.y, qint64(0));
        QCOMPARE(section.width, qint64(1080));
        QCOMPARE(section.height, qint64(1920));

        const Playlist& playlist = *section.playlist;
        // The sum of the two element durations, 10 + 5.
        QCOMPARE(playlist.totalDuration, qint64(15));
        QCOMPARE(playlist.elements.size(), std::size_t(2));
        QCOMPARE(elementTypeName(playlist.elements[0].type), u"picture"_s);
        QCOMPARE(playlist.elements[0].value, QStringLiteral("media/promo.png"));
        QCOMPARE(playlist.elements[0].durationSeconds, qint64(10));
        // Parsing leaves localPath unset, even for a picture whose value names a media file.
        QVERIFY(!playlist.elements[0].localPath);
        QCOMPARE(elementTypeName(playlist.elements[1].type), u"clock"_s);
        QCOMPARE(playlist.elements[1].value, QString());
        QCOMPARE(playlist.elements[1].durationSeconds, qint64(5));
        QVERIFY(!playlist.elements[1].localPath);

        QCOMPARE(playlist.overlays.size(), std::size_t(1));
        const OverlaySignage& overlay = playlist.overlays[0];
        QCOMPARE(overlay.text, QStringLiteral("Welcome"));
        QCOMPARE(overlay.start, qint64(0));
        QCOMPARE(overlay.end, qint64(8));
        QCOMPARE(overlay.x, 40.5);
        QCOMPARE(overlay.y, 100.0);
        QCOMPARE(overlay.fontSize, qint64(32));
        QCOMPARE(overlay.fontFamily, QStringLiteral("Arial"));
        QVERIFY(overlay.bold);
        QVERIFY(!overlay.italic);
        QVERIFY(!overlay.strike);
        QCOMPARE(overlay.color, QStringLiteral("#FFFFFF"));
        QCOMPARE(overlay.backgroundColor, QStringLiteral("#00000080"));
        QVERIFY(overlay.isActive);
    }

    // The error column holds only the end of the expected message, so a row may shorten the
    // leading path to the part that identifies the value.
    void refusedDocuments_data() {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("error");

        const QString remove = QLatin1StringView(kRemove);
        // The JSON type decides, not the value: 5.0 is a whole number and is still refused. Type
        // codes are treated differently, as elementTypeCodes_data accepts 1.0 for 1.
        QTest::newRow("duration given as a real")
            << kElement1 + u"/duration_in_secs"_s << u"5.0"_s
            << u"template.sections[0].playlist.elements[1].duration_in_secs: expected an integer, found a real"_s;
        QTest::newRow("duration with an exponent")
            << kElement1 + u"/duration_in_secs"_s << u"5e0"_s
            << u"elements[1].duration_in_secs: expected an integer, found a real"_s;
        // One more than the largest signed 64-bit value, 9223372036854775807. It must be refused
        // rather than wrapped to a negative duration, and the message calls it a real.
        QTest::newRow("integer beyond 64 bits")
            << kElement1 + u"/duration_in_secs"_s << u"9223372036854775808"_s
            << u"duration_in_secs: expected an integer, found a real"_s;
        QTest::newRow("font size as a string")
            << kOverlay + u"/font_size"_s << u"\"32\""_s
            << u"overlays[0].font_size: expected an integer, found a string"_s;
        // A missing or null list is refused, whereas an empty one is accepted, as
        // emptyListsAreAccepted shows.
        QTest::newRow("overlays left out")
            << kPlaylist + u"/overlays"_s << remove
            << u"template.sections[0].playlist.overlays: expected an array, found nothing"_s;
        QTest::newRow("overlays null") << kPlaylist + u"/overlays"_s << u"null"_s
                                       << u"playlist.overlays: expected an array, found null"_s;
        QTest::newRow("overlay y left out")
            << kOverlay + u"/y"_s << remove << u"overlays[0].y: expected a number, found nothing"_s;
        QTest::newRow("overlay x null")
            << kOverlay + u"/x"_s << u"null"_s << u"overlays[0].x: expected a number, found null"_s;
        QTest::newRow("overlay x true") << kOverlay + u"/x"_s << u"true"_s
                                        << u"overlays[0].x: expected a number, found a boolean"_s;
        // Overlay positions may be numeric strings, so a string is not a wrong type as such. The
        // message therefore quotes the text that could not be read as a number.
        QTest::newRow("overlay x empty string")
            << kOverlay + u"/x"_s << u"\"\""_s
            << u"overlays[0].x: expected a number, found the string \"\""_s;
        QTest::newRow("overlay x a word")
            << kOverlay + u"/x"_s << u"\"seven\""_s
            << u"overlays[0].x: expected a number, found the string \"seven\""_s;
        QTest::newRow("overlay x an array")
            << kOverlay + u"/x"_s << u"[7]"_s
            << u"overlays[0].x: expected a number, found an array"_s;
        QTest::newRow("bold as a word")
            << kOverlay + u"/bold"_s << u"\"yes\""_s
            << u"overlays[0].bold: expected a boolean, found a string"_s;
        // Overlay flags have defaults for a missing or null value only; 1 is not taken as true but
        // refused.
        QTest::newRow("strike as a number")
            << kOverlay + u"/strike"_s << u"1"_s
            << u"overlays[0].strike: expected a boolean, found an integer"_s;
        QTest::newRow("transition left out")
            << kOverlay + u"/transition"_s << remove
            << u"overlays[0].transition: expected a string, found nothing"_s;
        QTest::newRow("root name missing")
            << u"/name"_s << remove << u"name: expected a string, found nothing"_s;
        // The type of "active" is checked although its value has no effect on the result.
        QTest::newRow("root active as a number")
            << u"/active"_s << u"1"_s << u"active: expected a boolean, found an integer"_s;
        QTest::newRow("template missing")
            << u"/template"_s << remove << u"template: expected an object, found nothing"_s;
        QTest::newRow("template as an array")
            << u"/template"_s << u"[]"_s << u"template: expected an object, found an array"_s;
        QTest::newRow("template name null") << u"/template/name"_s << u"null"_s
                                            << u"template.name: expected a string, found null"_s;
        QTest::newRow("sections an object")
            << u"/template/sections"_s << u"{}"_s
            << u"template.sections: expected an array, found an object"_s;
        QTest::newRow("section item a number")
            << kSection << u"3"_s
            << u"template.sections[0]: expected an object, found an integer"_s;
        QTest::newRow("section x a real")
            << kSection + u"/x"_s << u"0.0"_s
            << u"template.sections[0].x: expected an integer, found a real"_s;
        QTest::newRow("section width a numeric string")
            << kSection + u"/width"_s << u"\"1080\""_s
            << u"template.sections[0].width: expected an integer, found a string"_s;
        QTest::newRow("section position missing")
            << kSection + u"/position"_s << remove
            << u"template.sections[0].position: expected an integer, found nothing"_s;
        QTest::newRow("section active a string")
            << kSection + u"/active"_s << u"\"no\""_s
            << u"template.sections[0].active: expected a boolean, found a string"_s;
        QTest::newRow("playlist null")
            << kPlaylist << u"null"_s
            << u"template.sections[0].playlist: expected an object, found null"_s;
        QTest::newRow("element item null")
            << kElement0 << u"null"_s << u"playlist.elements[0]: expected an object, found null"_s;
        // Unlike the other strings tested here, an element's name may be null, and the message
        // says so.
        QTest::newRow("element name a number")
            << kElement1 + u"/name"_s << u"5"_s
            << u"elements[1].name: expected a string or null, found an integer"_s;
        QTest::newRow("element value null")
            << kElement0 + u"/value"_s << u"null"_s
            << u"elements[0].value: expected a string, found null"_s;
        QTest::newRow("element id missing")
            << kElement0 + u"/id"_s << remove
            << u"elements[0].id: expected a string, found nothing"_s;
        QTest::newRow("playlist id missing")
            << kPlaylist + u"/id"_s << remove << u"playlist.id: expected a string, found nothing"_s;
    }

    void refusedDocuments() {
        QFETCH(QString, pointer);
        QFETCH(QString, replacement);
        QFETCH(QString, error);
        // Only a ParseError counts as a refusal; another exception escapes the slot and is not
        // taken for a pass. QFAIL guards against the opposite case, a parse that returns normally.
        try {
            (void)parseDisplayDocument(patched(pointer, replacement));
            QFAIL("the document was accepted");
        } catch (const ParseError& refused) {
            const QString text = QString::fromStdString(refused.what());
            QVERIFY2(text.endsWith(error), qPrintable(text));
        }
    }

    // Keys are examined in a fixed order, whatever their order in the document.
    void firstBrokenRuleInKeyOrderWins() {
        // Breaks two rules in the same section: the playlist is missing and the id is a number.
        // Only the id may be reported, so it has to be examined before the playlist. The whole
        // message is compared, which also fixes where the path starts.
        Json document = workedExample();
        document["template"]["sections"][0].erase("playlist");
        document["template"]["sections"][0]["id"] = 5;
        try {
            (void)parseDisplayDocument(QByteArray::fromStdString(document.dump()));
            QFAIL("the document was accepted");
        } catch (const ParseError& refused) {
            QCOMPARE(QString::fromStdString(refused.what()),
                     u"template.sections[0].id: expected a string, found an integer"_s);
        }
    }

    // Two kinds of refusal share this table: valid JSON whose root is not an object, and bytes
    // that cannot be read as JSON. Empty input belongs to the second kind.
    void notAnObject_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("error");
        QTest::newRow("array") << QByteArray("[]")
                               << u"document: expected an object, found an array"_s;
        QTest::newRow("null") << QByteArray("null")
                              << u"document: expected an object, found null"_s;
        QTest::newRow("not JSON") << QByteArray("{\"id\": ") << u"document: not valid JSON"_s;
        QTest::newRow("empty") << QByteArray() << u"document: not valid JSON"_s;
        // The byte 0xFF cannot occur in UTF-8, so the text is refused even though its brackets and
        // quotes are in order.
        QTest::newRow("bad UTF-8")
            << QByteArray("{\"id\": \"\xff\"}") << u"document: not valid JSON"_s;
        // The syntax is correct, but 1e400 exceeds the largest double, about 1.8e308. It must give
        // the same message as broken syntax, not become infinity or escape as another exception.
        QTest::newRow("number beyond a double")
            << QByteArray("{\"id\": 1e400}") << u"document: not valid JSON"_s;
        // A 1 followed by 400 zeros: too large for an integer type and for a double as well.
        QTest::newRow("integer beyond a double")
            << QByteArray("{\"x\": 1" + QByteArray(400, '0') + "}")
            << u"document: not valid JSON"_s;
    }

    void notAnObject() {
        QFETCH(QByteArray, document);
        QFETCH(QString, error);
        try {
            (void)parseDisplayDocument(document);
            QFAIL("the document was accepted");
        } catch (const ParseError& refused) {
            // Only the beginning is compared, so the message may go on with further detail after
            // the expected words.
            QVERIFY2(QString::fromStdString(refused.what()).startsWith(error), refused.what());
        }
    }

    // Copying or printing a JSON value recurses once per level, so depth is bounded.
    void nesting_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("error");  // empty: accepted

        // The two sides of the limit: 100 levels including the root pass, and one more is refused.
        QTest::newRow("100 levels") << nestedWorkedExample(100, '[', ']') << QString();
        QTest::newRow("101 levels") << nestedWorkedExample(101, '[', ']')
                                    << u"document: nested more than 100 levels deep"_s;
        QTest::newRow("200000 levels of arrays") << nestedWorkedExample(200000, '[', ']')
                                                 << u"document: nested more than 100 levels deep"_s;
        QTest::newRow("200000 levels of objects")
            << nestedObjects(200000) << u"document: nested more than 100 levels deep"_s;
        // The depth message is expected although the text is also unfinished, so the limit has to
        // act before the missing closing brackets are noticed.
        QTest::newRow("a million brackets never closed")
            << QByteArray(1000000, '[') << u"document: nested more than 100 levels deep"_s;
    }

    void nesting() {
        QFETCH(QByteArray, document);
        QFETCH(QString, error);
        try {
            const pantalla::Display display = parseDisplayDocument(document);
            // An empty error column means the document should parse, so getting here with a
            // message expected is a failure.
            QVERIFY2(error.isEmpty(), "the document was accepted");
            // Both elements are still present, which shows that the unknown key "extra" is ignored
            // and does not disturb the rest.
            QCOMPARE(onlyPlaylist(display).elements.size(), std::size_t(2));
        } catch (const ParseError& refused) {
            // For a row that should be accepted, error is empty and this comparison fails, showing
            // the unexpected message.
            QCOMPARE(QString::fromStdString(refused.what()), error);
            QCOMPARE(refused.kind(), ParseError::Kind::Format);
        }
    }

    // An unusable type code never refuses the document; it gives a picture. Codes 0 to 3 count by
    // value, so 2.0 is a clock, but 1.5 is not cut down to 1 and becomes a picture. A string, a
    // boolean or an array holding 1 does not count as 1 either.
    void elementTypeCodes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<ElementType>("type");
        QTest::newRow("0") << u"0"_s << ElementType::picture;
        QTest::newRow("1") << u"1"_s << ElementType::video;
        QTest::newRow("2") << u"2"_s << ElementType::clock;
        QTest::newRow("3") << u"3"_s << ElementType::weather;
        QTest::newRow("1.0") << u"1.0"_s << ElementType::video;
        QTest::newRow("2.0") << u"2.0"_s << ElementType::clock;
        QTest::newRow("3.0") << u"3.0"_s << ElementType::weather;
        QTest::newRow("1.5") << u"1.5"_s << ElementType::picture;
        QTest::newRow("4") << u"4"_s << ElementType::picture;
        QTest::newRow("9") << u"9"_s << ElementType::picture;
        QTest::newRow("-1") << u"-1"_s << ElementType::picture;
        QTest::newRow("string 1") << u"\"1\""_s << ElementType::picture;
        QTest::newRow("null") << u"null"_s << ElementType::picture;
        QTest::newRow("absent") << QString::fromLatin1(kRemove) << ElementType::picture;
        QTest::newRow("true") << u"true"_s << ElementType::picture;
        QTest::newRow("array") << u"[1]"_s << ElementType::picture;
        QTest::newRow("object") << u"{\"code\":1}"_s << ElementType::picture;
    }

    void elementTypeCodes() {
        QFETCH(QString, code);
        QFETCH(ElementType, type);
        // Element 1 is patched because it starts as a clock. Element 0 is a picture already, so
        // there a fallback to picture would look the same as no change.
        const pantalla::Display display =
            parseDisplayDocument(patched(kElement1 + u"/playlist_element_type"_s, code));
        QCOMPARE(elementTypeName(onlyPlaylist(display).elements[1].type), elementTypeName(type));
    }

    // toString puts "ElementType." before the name, while elementTypeName, used in the other
    // tests, gives the bare "picture".
    void elementTypeTextForm() {
        QCOMPARE(toString(ElementType::picture), u"ElementType.picture"_s);
        QCOMPARE(toString(ElementType::weather), u"ElementType.weather"_s);
    }

    // Only the JSON value true makes the template vertical. Anything else here, including 1 and
    // the string "true", gives false without a refusal, which is more lenient than the overlay
    // flags.
    void verticalFlag_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isVertical");
        QTest::newRow("true") << u"true"_s << true;
        QTest::newRow("false") << u"false"_s << false;
        QTest::newRow("null") << u"null"_s << false;
        QTest::newRow("absent") << QString::fromLatin1(kRemove) << false;
        QTest::newRow("1") << u"1"_s << false;
        QTest::newRow("string true") << u"\"true\""_s << false;
    }

    void verticalFlag() {
        QFETCH(QString, value);
        QFETCH(bool, isVertical);
        QCOMPARE(
            parseDisplayDocument(patched(u"/template/is_vertical"_s, value)).template_.isVertical,
            isVertical);
    }

    // Numbers and numeric strings both end up as a double. Strings may have spaces around the
    // number, a sign, a fraction or an exponent: "4e1" gives 40 and "-2.5e-1" gives -0.25.
    void overlayPosition_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("x");
        QTest::newRow("integer") << u"7"_s << 7.0;
        QTest::newRow("real") << u"7.0"_s << 7.0;
        QTest::newRow("string") << u"\"7\""_s << 7.0;
        QTest::newRow("string with spaces") << u"\"  7 \""_s << 7.0;
        QTest::newRow("string with fraction") << u"\"40.5\""_s << 40.5;
        QTest::newRow("string with exponent") << u"\"4e1\""_s << 40.0;
        QTest::newRow("negative string") << u"\"-2.5e-1\""_s << -0.25;
        QTest::newRow("signed string") << u"\"+12\""_s << 12.0;
        QTest::newRow("negative number") << u"-3"_s << -3.0;
        // Positions are not limited to the range 0 to 100; the value comes through unchanged, and
        // so do negative ones.
        QTest::newRow("beyond a percent") << u"150.25"_s << 150.25;
    }

    void overlayPosition() {
        QFETCH(QString, value);
        QFETCH(double, x);
        // The parsed display is a temporary and onlyPlaylist returns a reference into it. This
        // holds because the temporary lives until the comparison is done; keeping the reference in
        // a variable first would leave it dangling.
        QCOMPARE(
            onlyPlaylist(parseDisplayDocument(patched(kOverlay + u"/x"_s, value))).overlays[0].x,
            x);
    }

    // Missing and null mean the same: the default, which is false for the style flags but true for
    // is_active. An overlay is therefore active unless the document says false.
    void overlayFlags_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("italic absent") << u"italic"_s << QString::fromLatin1(kRemove) << false;
        QTest::newRow("italic null") << u"italic"_s << u"null"_s << false;
        QTest::newRow("italic true") << u"italic"_s << u"true"_s << true;
        QTest::newRow("bold absent") << u"bold"_s << QString::fromLatin1(kRemove) << false;
        QTest::newRow("strike true") << u"strike"_s << u"true"_s << true;
        QTest::newRow("is_active absent") << u"is_active"_s << QString::fromLatin1(kRemove) << true;
        QTest::newRow("is_active null") << u"is_active"_s << u"null"_s << true;
        QTest::newRow("is_active false") << u"is_active"_s << u"false"_s << false;
    }

    void overlayFlags() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, expected);
        const pantalla::Display display =
            parseDisplayDocument(patched(kOverlay + u'/' + key, value));
        const auto& overlay = onlyPlaylist(display).overlays[0];
        // The last branch catches whatever key is left, so a row with a new key needs its own
        // branch here or it would be checked against isActive.
        const bool actual = key == u"italic"_s   ? overlay.italic
                            : key == u"bold"_s   ? overlay.bold
                            : key == u"strike"_s ? overlay.strike
                                                 : overlay.isActive;
        QCOMPARE(actual, expected);
    }

    // "active" false is read and has no effect anywhere it may stand.
    void inactiveItemsAreStillUsed_data() {
        QTest::addColumn<QString>("pointer");
        QTest::newRow("root") << u"/active"_s;
        QTest::newRow("section") << kSection + u"/active"_s;
        QTest::newRow("playlist") << kPlaylist + u"/active"_s;
        QTest::newRow("element") << kElement0 + u"/active"_s;
    }

    void inactiveItemsAreStillUsed() {
        QFETCH(QString, pointer);
        const pantalla::Display display = parseDisplayDocument(patched(pointer, u"false"_s));
        // With element 0 inactive there are still two elements, and the total stays 15 because its
        // 10 seconds are counted all the same.
        QCOMPARE(onlyPlaylist(display).elements.size(), std::size_t(2));
        QCOMPARE(onlyPlaylist(display).totalDuration, qint64(15));
    }

    void emptyListsAreAccepted() {
        const pantalla::Display noSections =
            parseDisplayDocument(patched(u"/template/sections"_s, u"[]"_s));
        QVERIFY(noSections.template_.sections.empty());

        const pantalla::Display noElements =
            parseDisplayDocument(patched(kPlaylist + u"/elements"_s, u"[]"_s));
        QVERIFY(onlyPlaylist(noElements).elements.empty());
        // With no elements to add up, the total is 0 rather than an error.
        QCOMPARE(onlyPlaylist(noElements).totalDuration, qint64(0));

        const pantalla::Display noOverlays =
            parseDisplayDocument(patched(kPlaylist + u"/overlays"_s, u"[]"_s));
        QVERIFY(onlyPlaylist(noOverlays).overlays.empty());
    }

    void sectionsKeepArrayOrderWhateverTheirPosition() {
        Json document = workedExample();
        // A copy by value, so the edits below leave the first section at x 0. The copy keeps the
        // first section's id, and the document is accepted all the same.
        Json second = document["template"]["sections"][0];
        second["x"] = 1080;
        second["position"] = 0;
        document["template"]["sections"].push_back(second);
        const pantalla::Display display =
            parseDisplayDocument(QByteArray::fromStdString(document.dump()));
        QCOMPARE(display.template_.sections.size(), std::size_t(2));
        QCOMPARE(display.template_.sections[0].x, qint64(0));
        QCOMPARE(display.template_.sections[1].x, qint64(1080));
    }

    void totalDurationIsTakenAsItIs_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<qint64>("total");
        // Negative durations are neither refused nor raised to zero: -20 + 5 gives -15.
        QTest::newRow("negative") << u"-20"_s << u"5"_s << qint64(-15);
        QTest::newRow("zero") << u"0"_s << u"0"_s << qint64(0);
        // Beyond the 64-bit range the sum wraps around rather than failing.
        QTest::newRow("wraps") << u"9223372036854775807"_s << u"1"_s
                               << std::numeric_limits<qint64>::min();
    }

    void totalDurationIsTakenAsItIs() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(qint64, total);
        Json document = workedExample();
        // A reference into document, so the new durations are part of the text dumped below; a
        // copy would leave the example's 10 and 5 in place.
        auto& elements = document["template"]["sections"][0]["playlist"]["elements"];
        elements[0]["duration_in_secs"] = Json::parse(first.toStdString());
        elements[1]["duration_in_secs"] = Json::parse(second.toStdString());
        QCOMPARE(onlyPlaylist(parseDisplayDocument(QByteArray::fromStdString(document.dump())))
                     .totalDuration,
                 total);
    }
};

// Runs the tests with a QCoreApplication, so no display server is needed. The .moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(DisplayParsingTest)
#include "test_display_parsing.moc"
