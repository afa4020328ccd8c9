// The demo service's sample document as the player lays it out on a screen: no
// overlay box lies over words the demo draws in its own pictures and video, and
// pantalla-check finds nothing in it to warn about.

#include "demo_video.h"
#include "media_library.h"
#include "sample_document.h"

#include "models/display.h"
#include "platform/video_frame_item.h"
#include "screens/canvas_layout.h"
#include "support/process_run.h"
#include "widgets/overlay_boxes.h"

#include <QTest>

using namespace pantalla;
using namespace pantalla::demo;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(pantalla::demo::Orientation)

namespace {

QRectF scaled(const QRectF& rect, double sx, double sy) {
    return {rect.x() * sx, rect.y() * sy, rect.width() * sx, rect.height() * sy};
}

// Where the words of a video frame land in a section: the frame is fitted into a
// box of its size (turned for a vertical template), and the box stretched over
// the section, as the video content draws it.
QList<QRectF> videoWordsIn(QSizeF section, bool vertical) {
    const DrawnWords drawn = demoVideoWords();
    const QSizeF frame(drawn.size);
    const QSizeF box = vertical ? frame.transposed() : frame;
    const QRectF fitted = fittedRect(frame, QRectF(QPointF(), box));
    QList<QRectF> regions;
    for (const QRectF& words : drawn.regions) {
        const QRectF inBox =
            scaled(words, fitted.width() / frame.width(), fitted.height() / frame.height())
                .translated(fitted.topLeft());
        regions.append(
            scaled(inBox, section.width() / box.width(), section.height() / box.height()));
    }
    return regions;
}

// Where the words of an element's media lie within its section; a picture is
// stretched over the whole section. Clocks and weather tiles are the player's.
QList<QRectF> wordsIn(const ElementItem& element, QSizeF section, bool vertical) {
    if (element.type == ElementType::video) {
        return videoWordsIn(section, vertical);
    }
    if (element.type != ElementType::picture) {
        return {};
    }
    const auto drawn = MediaLibrary::pictureWords(element.value);
    if (!drawn) {
        return {};
    }
    QList<QRectF> regions;
    for (const QRectF& words : drawn->regions) {
        regions.append(scaled(words, section.width() / drawn->size.width(),
                              section.height() / drawn->size.height()));
    }
    return regions;
}

// The box the player draws for `overlay` in a section of `size`, in its window.
QRectF boxOf(const OverlaySignage& overlay, QSizeF size) {
    const auto boxes = buildOverlays({overlay}, size, overlay.start,
                                     [](const QString& failure) { QFAIL(qPrintable(failure)); });
    return boxes.size() == 1 ? QRectF(boxes.front().topLeft, boxes.front().size) : QRectF();
}

}  // namespace

class DemoDocumentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void overlaysLeaveDrawnWordsClear_data() {
        QTest::addColumn<Orientation>("orientation");
        QTest::addColumn<QSizeF>("screen");
        QTest::newRow("horizontal, 1920x1080") << Orientation::horizontal << QSizeF(1920, 1080);
        QTest::newRow("horizontal, 1280x720") << Orientation::horizontal << QSizeF(1280, 720);
        QTest::newRow("vertical, 1920x1080") << Orientation::vertical << QSizeF(1920, 1080);
        QTest::newRow("vertical, 1280x720") << Orientation::vertical << QSizeF(1280, 720);
    }

    // Every overlay is held against the words of every element of its section,
    // not only those of its window: a video's real length moves the windows.
    void overlaysLeaveDrawnWordsClear() {
        QFETCH(Orientation, orientation);
        QFETCH(QSizeF, screen);
        const bool vertical = orientation == Orientation::vertical;
        const pantalla::Display display =
            parseDisplayDocument(sampleDocument(u"demo"_s, orientation));
        const auto& sections = display.template_.sections;
        // A vertical template is laid out on the screen turned a quarter.
        const auto rects = layoutSections(sections, vertical ? screen.transposed() : screen);
        QCOMPARE(rects.size(), sections.size());

        int wordsChecked = 0;
        for (std::size_t s = 0; s < sections.size(); ++s) {
            const QSizeF size = rects[s].size();
            for (const ElementItem& element : sections[s].playlist->elements) {
                const QList<QRectF> words = wordsIn(element, size, vertical);
                QVERIFY2(hasMediaFile(element) != words.isEmpty(), qPrintable(element.value));
                for (const OverlaySignage& overlay : sections[s].playlist->overlays) {
                    if (!overlay.isActive) {
                        continue;
                    }
                    const QRectF box = boxOf(overlay, size);
                    QVERIFY(!box.isEmpty());
                    for (const QRectF& region : words) {
                        ++wordsChecked;
                        const QString where =
                            u"\"%1\" (%2,%3 %4x%5) covers words of %6 at "
                            "(%7,%8 %9x%10) in section %11"_s.arg(overlay.text)
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())
                                .arg(element.value)
                                .arg(region.x())
                                .arg(region.y())
                                .arg(region.width())
                                .arg(region.height())
                                .arg(s);
                        QVERIFY2(!box.intersects(region), qPrintable(where));
                    }
                }
            }
        }
        QVERIFY(wordsChecked > 0);
    }

    void checkFindsNothingToWarnAbout_data() {
        QTest::addColumn<Orientation>("orientation");
        QTest::newRow("horizontal") << Orientation::horizontal;
        QTest::newRow("vertical") << Orientation::vertical;
    }

    void checkFindsNothingToWarnAbout() {
        QFETCH(Orientation, orientation);
        const test::ProcessRun run =
            test::runProcess(qEnvironmentVariable("PANTALLA_CHECK"), {u"--strict"_s, u"-"_s},
                             sampleDocument(u"demo"_s, orientation));
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
    }
};

QTEST_MAIN(DemoDocumentTest)
#include "test_demo_document.moc"
