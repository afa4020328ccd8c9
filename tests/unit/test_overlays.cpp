/*
 * Exercises the way from an overlay's settings to the rows that a view draws. The early tests take
 * single steps: reading a colour text, deciding visibility from the elapsed time, measuring text
 * and placing the box. Later ones run buildOverlays, which joins those steps over a list, then a
 * SectionCycle that builds its overlays repeatedly under virtual time, and last the
 * OverlayBoxModel that hands finished boxes to views. The tests share no state of their own; where
 * console output matters, a ConsoleCapture is set up before the first build.
 */
#include "platform/diagnostic_log.h"
#include "support/records.h"
#include "support/test_environment.h"
#include "widgets/color_text.h"
#include "widgets/overlay_box_model.h"
#include "widgets/overlay_boxes.h"
#include "widgets/section_cycle.h"

#include <QSignalSpy>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

// Centre of the section, 20 pixel font, window 0 to 100 unless given. The active flag keeps its
// default, and tests that expect a box without setting it rely on that default being active.
OverlaySignage overlay(QString text, QString color, QString background, std::int64_t start = 0,
                       std::int64_t end = 100) {
    OverlaySignage result;
    result.text = std::move(text);
    result.color = std::move(color);
    result.backgroundColor = std::move(background);
    result.start = start;
    result.end = end;
    result.x = 50;
    result.y = 50;
    result.fontSize = 20;
    return result;
}

}  // namespace

class OverlaysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and after each row of a data-driven one, so the
    // log is flushed before the next begins.
    void cleanup() { DiagnosticLog::instance().flush(); }

    void readsColourTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("argb");
        QTest::newRow("#ff0000 opaque red") << u"#ff0000"_s << qRgba(255, 0, 0, 255);
        // With eight digits the alpha comes last: 80 hexadecimal is 128. QColor's own eight-digit
        // form puts alpha first, so such a text cannot be handed to it as it stands.
        QTest::newRow("RRGGBBAA") << u"FF000080"_s << qRgba(255, 0, 0, 128);
        // Four different values, so that any two channels swapped would show.
        QTest::newRow("every channel in place") << u"#12345678"_s << qRgba(0x12, 0x34, 0x56, 0x78);
        QTest::newRow("## removed") << u"##00ff00"_s << qRgba(0, 255, 0, 255);
        QTest::newRow("# anywhere") << u"#ff#00#ff"_s << qRgba(255, 0, 255, 255);
        QTest::newRow("lower case") << u"abcdef"_s << qRgba(0xAB, 0xCD, 0xEF, 255);
        // Only six or eight digits count as a colour. The three-digit shorthand is not expanded,
        // so #FFF is black and not white.
        QTest::newRow("three digits: black") << u"#FFF"_s << qRgba(0, 0, 0, 255);
        QTest::newRow("empty: black") << QString() << qRgba(0, 0, 0, 255);
        QTest::newRow("seven digits: black") << u"#1234567"_s << qRgba(0, 0, 0, 255);
        QTest::newRow("nine digits: black") << u"123456789"_s << qRgba(0, 0, 0, 255);
        QTest::newRow("only #: black") << u"######"_s << qRgba(0, 0, 0, 255);
        // The length is judged before the digits: three bad digits give black, whereas six bad
        // digits throw, as the next test shows.
        QTest::newRow("bad digits of another length: black") << u"#GGG"_s << qRgba(0, 0, 0, 255);
    }

    void readsColourTexts() {
        QFETCH(QString, text);
        QFETCH(QRgb, argb);
        const QColor color = parseColor(text);
        QCOMPARE(color.rgba(), argb);
        QCOMPARE(color.toRgb(), color);  // equal only when the colour is already RGB
    }

    void refusesNonHexadecimalDigits_data() {
        QTest::addColumn<QString>("text");
        // Every text here has six or eight characters once # is removed, so it passes the length
        // check and has to fail on its digits. The sign, the 0x prefix and the Arabic-Indic digits
        // are forms that a general number parser or digit test could let through.
        QTest::newRow("#GG0000") << u"#GG0000"_s;
        QTest::newRow("eight with a space") << u"FF00 080"_s;
        QTest::newRow("a sign") << u"+12345"_s;
        QTest::newRow("a 0x prefix") << u"0x1234"_s;
        QTest::newRow("non-ASCII digit") << u"FF00\u0661\u0662"_s;
    }

    void refusesNonHexadecimalDigits() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(ColorFormatError, (void)parseColor(text));
    }

    void visibleWhileActiveAndInTheWindow_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<bool>("visible");
        QTest::newRow("10..10 at 9") << true << qint64(10) << qint64(10) << qint64(9) << false;
        // Both ends belong to the window, so 10..10 is visible at exactly one value, 10.
        QTest::newRow("10..10 at 10") << true << qint64(10) << qint64(10) << qint64(10) << true;
        QTest::newRow("10..10 at 11") << true << qint64(10) << qint64(10) << qint64(11) << false;
        QTest::newRow("from 0 at 0") << true << qint64(0) << qint64(5) << qint64(0) << true;
        QTest::newRow("end included") << true << qint64(0) << qint64(5) << qint64(5) << true;
        // A reversed window holds no time at all; the ends are not swapped.
        QTest::newRow("start after end") << true << qint64(8) << qint64(3) << qint64(5) << false;
        QTest::newRow("inactive") << false << qint64(0) << qint64(100) << qint64(5) << false;
        QTest::newRow("negative window") << true << qint64(-5) << qint64(-1) << qint64(0) << false;
    }

    void visibleWhileActiveAndInTheWindow() {
        QFETCH(bool, active);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(qint64, elapsed);
        QFETCH(bool, visible);
        OverlaySignage item = overlay(u"t"_s, u"#fff"_s, u"#000"_s, start, end);
        item.isActive = active;
        QCOMPARE(isOverlayVisible(item, elapsed), visible);
    }

    void boxIsCentredOnItsPoint_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QSizeF>("section");
        QTest::addColumn<QSizeF>("measured");
        QTest::addColumn<QPointF>("topLeft");
        // Position is a percentage of the section, less half the measured text, less the left
        // margin of 5. Here x is 200 - 50 - 5 = 145 and y is 100 - 10 = 90; there is no margin in
        // height.
        QTest::newRow("centre") << 50.0 << 50.0 << QSizeF(400, 200) << QSizeF(100, 20)
                                << QPointF(145, 90);
        // 0 - 50 - 5 = -55: a box may stick out of the section and is not pushed back inside.
        QTest::newRow("left edge")
            << 0.0 << 50.0 << QSizeF(400, 200) << QSizeF(100, 20) << QPointF(-55, 90);
        QTest::newRow("bottom right")
            << 100.0 << 100.0 << QSizeF(400, 200) << QSizeF(30, 40) << QPointF(380, 180);
        // Nothing is rounded to whole pixels, so the expected value is written out as the formula.
        QTest::newRow("fractions")
            << 12.5 << 33.3 << QSizeF(853.3333, 720) << QSizeF(51, 17)
            << QPointF(12.5 / 100 * 853.3333 - 25.5 - 5, 33.3 / 100 * 720 - 8.5);
        QTest::newRow("empty text")
            << 50.0 << 50.0 << QSizeF(400, 200) << QSizeF(0, 20) << QPointF(195, 90);
    }

    void boxIsCentredOnItsPoint() {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QSizeF, section);
        QFETCH(QSizeF, measured);
        QFETCH(QPointF, topLeft);
        OverlaySignage item = overlay(u"t"_s, u"#fff"_s, u"#000"_s);
        item.x = x;
        item.y = y;
        QCOMPARE(overlayTopLeft(item, section, measured), topLeft);
    }

    // The box is the measured text with 5 on each side; an empty text gives a box 10 wide.
    void boxesAreTheMeasuredTextAndTheMargins() {
        ConsoleCapture console;
        const std::vector<OverlaySignage> overlays{
            overlay(u"Bienvenidos"_s, u"#ffffff"_s, u"#000000"_s),
            overlay(QString(), u"#ffffff"_s, u"#000000"_s)};
        // Elapsed time 1 lies inside the default window. The failure callback can be empty because
        // all these colours are readable.
        const auto boxes = buildOverlays(overlays, QSizeF(400, 200), 1, [](const QString&) {});
        QCOMPARE(boxes.size(), std::size_t(2));
        // Measured again with the box's own font, so the expected numbers follow whatever font the
        // machine provides.
        const QSizeF measured = measureText(u"Bienvenidos"_s, boxes[0].font);
        // Without these lower bounds a measurement of zero would satisfy the comparisons below.
        QVERIFY(measured.width() > 50);
        QVERIFY(measured.height() >= 20);
        QCOMPARE(boxes[0].size, QSizeF(measured.width() + 10, measured.height()));
        QCOMPARE(boxes[0].topLeft,
                 QPointF(200 - measured.width() / 2 - 5, 100 - measured.height() / 2));
        QCOMPARE(boxes[1].size.width(), 10.0);
        QCOMPARE(boxes[1].topLeft.x(), 195.0);
        QCOMPARE(boxes[0].font.pixelSize(), 20);
    }

    void aLineBreakMakesTheBoxTaller() {
        QFont font;
        font.setPixelSize(20);
        const QSizeF one = measureText(u"uno"_s, font);
        const QSizeF two = measureText(u"uno\ndos dos dos"_s, font);
        // The height grows with the number of lines, and the width is that of the widest line
        // alone.
        QCOMPARE(two.height(), 2 * one.height());
        QCOMPARE(two.width(), measureText(u"dos dos dos"_s, font).width());
    }

    void styleFollowsTheOverlay() {
        OverlaySignage item = overlay(u"t"_s, u"#fff"_s, u"#000"_s);
        item.bold = true;
        item.italic = true;
        item.strike = true;
        item.fontSize = 33;
        item.fontFamily = u"DejaVu Serif"_s;
        const QFont font = overlayFont(item);
        QCOMPARE(font.weight(), QFont::Bold);
        QVERIFY(font.italic());
        QVERIFY(font.strikeOut());
        QCOMPARE(font.pixelSize(), 33);
        QCOMPARE(font.families(), QStringList{u"DejaVu Serif"_s});
        item.bold = false;
        // Switching bold off has to bring back the normal weight, not just leave out the bold one.
        QCOMPARE(overlayFont(item).weight(), QFont::Normal);
    }

    // Two lines per visible overlay, in list order, at every build; an unreadable
    // colour leaves that overlay out and no other.
    void consoleLinesAndUnreadableColours() {
        ConsoleCapture console;
        // At elapsed time 3 the item with window 50 to 60 is not visible, so it gives no box, no
        // console line and no failure.
        const std::vector<OverlaySignage> overlays{
            overlay(u"a"_s, u"#111111"_s, u"#222222"_s),
            overlay(u"bad text colour"_s, u"#GG0000"_s, u"#333333"_s),
            overlay(u"hidden"_s, u"#444444"_s, u"#555555"_s, 50, 60),
            overlay(u"bad background"_s, u"#666666"_s, u"zz0000"_s),
            overlay(u"b"_s, u"#777777"_s, u"#888888"_s),
        };
        QStringList failures;
        const auto boxes =
            buildOverlays(overlays, QSizeF(400, 200), 3,
                          [&failures](const QString& failure) { failures << failure; });
        QCOMPARE(boxes.size(), std::size_t(2));
        QCOMPARE(boxes[0].text, u"a"_s);
        QCOMPARE(boxes[0].color.rgba(), qRgba(0x11, 0x11, 0x11, 255));
        QCOMPARE(boxes[0].backgroundColor.rgba(), qRgba(0x22, 0x22, 0x22, 255));
        QCOMPARE(boxes[1].text, u"b"_s);
        // The colours are printed as written. The item with #GG0000 prints neither of its two,
        // while the one with zz0000 prints both: the text colour is read before the printing and
        // the background after it. Moving either reading would change this list.
        QCOMPARE(console.lines(), (QStringList{u"#111111"_s, u"#222222"_s, u"#666666"_s,
                                               u"zz0000"_s, u"#777777"_s, u"#888888"_s}));
        QCOMPARE(failures.size(), 2);
        QVERIFY(failures[0].contains(u"#GG0000"_s));
        QVERIFY(failures[1].contains(u"zz0000"_s));
    }

    // In a player: the content and the other overlays stay, and the failure is
    // logged once however often the section is built.
    void aPlayerLogsAnUnreadableColourOnce() {
        // Declared before the player so that it is destroyed after it.
        VirtualTime time;
        ConsoleCapture console;
        SectionCycle player;
        player.setSectionSize(QSizeF(400, 200));
        // The weather element lasts 100 seconds, so the two seconds that pass below do not change
        // the content.
        player.setPlaylist(playlistOf({element(ElementType::weather, 100)},
                                      {overlay(u"ok"_s, u"#ffffff"_s, u"#000000"_s),
                                       overlay(u"bad"_s, u"#ffffff"_s, u"#00000G"_s)}));
        player.start();
        player.build();
        player.build();
        time.advance(std::chrono::seconds(2));
        player.build();
        QCOMPARE(player.contentKind(), SectionCycle::ContentKind::Weather);
        QCOMPARE(player.overlays()->boxes().size(), std::size_t(1));
        QCOMPARE(player.overlays()->boxes().front().text, u"ok"_s);
        // The filter matches parts of lines, so it finds the bare colour lines and also the
        // failure message that quotes the colour. The count further down matches whole lines only:
        // 4 - 3 leaves the single failure.
        const auto logged = console.lines().filter(u"#00000G"_s);
        QCOMPARE(logged.size(), 3 + 1);  // the colour line of each of three builds, and one failure
        QCOMPARE(console.lines().count(u"#00000G"_s), 3);
    }

    // What a view's delegate is given for each box, by role name.
    void theModelGivesEachBoxItsRoles() {
        OverlayBox box;
        box.text = u"Turno A-42"_s;
        box.font.setPixelSize(31);
        box.color = QColor(1, 2, 3);
        box.backgroundColor = QColor(4, 5, 6, 7);
        box.topLeft = QPointF(-5.5, 12.25);
        box.size = QSizeF(80.5, 20);
        OverlayBoxModel model;
        model.setBoxes({box});
        QCOMPARE(model.rowCount(), 1);
        const QHash<int, QByteArray> roles = model.roleNames();
        const auto at = [&](const QByteArray& name) {
            // Without the -1, a missing role name would give 0, which is Qt::DisplayRole, a real
            // role; the lookup could then seem to work.
            return model.data(model.index(0), roles.key(name, -1));
        };
        QCOMPARE(at("text").toString(), box.text);
        QCOMPARE(at("font").value<QFont>().pixelSize(), 31);
        QCOMPARE(at("textColor").value<QColor>(), box.color);
        QCOMPARE(at("backgroundColor").value<QColor>(), box.backgroundColor);
        // Position and size reach the delegate as one rectangle.
        QCOMPARE(at("box").toRectF(), QRectF(-5.5, 12.25, 80.5, 20));
        // A row past the end gives an invalid value instead of reading outside the list.
        QVERIFY(!model.data(model.index(1), roles.key("text")).isValid());
    }

    // A build that changes nothing tells the views nothing; a changed box is
    // told as that row alone; boxes that come or go make the rows anew.
    void theModelTellsOnlyWhatChanged() {
        OverlayBox first;
        first.text = u"uno"_s;
        OverlayBox second;
        second.text = u"dos"_s;
        OverlayBoxModel model;
        model.setBoxes({first, second});
        // The spies are attached after the first filling, so its signals are not counted.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        // The list passed is a new one with equal contents, so the model has to compare the boxes
        // by value to stay silent.
        model.setBoxes({first, second});
        QCOMPARE(changed.count(), 0);
        QCOMPARE(reset.count(), 0);

        second.topLeft = QPointF(3, 4);
        model.setBoxes({first, second});
        QCOMPARE(changed.count(), 1);
        // The two arguments are the first and last changed index; both being row 1 means that row
        // 0 is not redrawn.
        QCOMPARE(changed.front().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.front().at(1).toModelIndex().row(), 1);
        QCOMPARE(model.boxes().at(1).topLeft, QPointF(3, 4));
        QCOMPARE(reset.count(), 0);

        // Going from two boxes to one is a reset even though the remaining box is itself
        // unchanged.
        model.setBoxes({second});
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.boxes().front().text, u"dos"_s);
    }
};

// Creates a GUI application object, which fonts and their measurement need.
QTEST_MAIN(OverlaysTest)
#include "test_overlays.moc"
