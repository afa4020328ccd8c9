/*
 * Tests the conversion of video frames into QImage pictures, first directly and then through the
 * asynchronous converter. Pictures with known colours are turned into frames of various pixel
 * formats, converted by VideoFrameImages and sampled at chosen points within a tolerance. Further
 * tests check that a picture still in use keeps its memory and that an invalid frame gives a null
 * image. VideoFrameConverter does its work in the background and reports through a signal, so its
 * tests have to run the event loop before they judge the outcome.
 */
#include "platform/video_frame_converter.h"
#include "platform/video_frame_image.h"
#include "support/video_frames.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QVideoFrameFormat>

#include <cstring>

using namespace pantalla;
using namespace pantalla::test;

namespace {

using Format = QVideoFrameFormat::PixelFormat;

// Four clearly different colours, so that swapped chroma planes, swapped red and blue or misplaced
// quadrants show up as a wrong colour.
const QColor kRed(220, 30, 30);
const QColor kGreen(30, 200, 40);
const QColor kBlue(40, 60, 210);
const QColor kGrey(200, 200, 200);

QImage fourColours(QSize size) {
    return quadrants(size, kRed, kGreen, kBlue, kGrey);
}

// What is wrong with the picture of fourColours() at the middle of each
// quadrant, away from the edges where scaling mixes neighbours; empty when right.
QString quadrantFaults(const QImage& image, int tolerance) {
    QString faults;
    const QColor wanted[2][2] = {{kRed, kGreen}, {kBlue, kGrey}};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            // The middles lie at one and three quarters of each side: for 64x36 that is x 16 and
            // 48, y 9 and 27. Integer division rounds down for odd sizes, so 33x19 gives x 8 and
            // 24, y 4 and 14.
            const QPoint middle(image.width() * (1 + 2 * column) / 4,
                                image.height() * (1 + 2 * row) / 4);
            const QColor seen = image.pixelColor(middle);
            if (!colourNear(seen, wanted[row][column], tolerance)) {
                // Faults are collected rather than stopping at the first, so one failure message
                // shows whether a single quadrant or the whole picture is off.
                faults += QStringLiteral("(%1, %2): %3 for %4; ")
                              .arg(middle.x())
                              .arg(middle.y())
                              .arg(seen.name(), wanted[row][column].name());
            }
        }
    }
    return faults;
}

}  // namespace

// The pictures the software scene graph draws of video frames.
class VideoFrameImageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachFormatGivesTheFramesColoursAtTheSizeAskedFor_data() {
        // Column names and types must match the QFETCH calls in the test function of the same name
        // without "_data".
        QTest::addColumn<Format>("format");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QSize>("size");
        const QSize small(64, 36);
        const struct {
            const char* name;
            Format format;
        } formats[] = {
            {"planar 4:2:0", QVideoFrameFormat::Format_YUV420P},
            {"planar 4:2:0, Cr first", QVideoFrameFormat::Format_YV12},
            {"semi-planar 4:2:0", QVideoFrameFormat::Format_NV12},
            {"semi-planar 4:2:0, Cr first", QVideoFrameFormat::Format_NV21},
            {"semi-planar 4:2:0, 10 bits", QVideoFrameFormat::Format_P010},
            {"BGRA", QVideoFrameFormat::Format_BGRA8888},
            {"RGBX", QVideoFrameFormat::Format_RGBX8888},
            {"RGBA", QVideoFrameFormat::Format_RGBA8888},
        };
        // Three rows for each format: unscaled, reduced tenfold, and enlarged from 16:9 to 3:1, so
        // that width and height are scaled by different factors.
        for (const auto& format : formats) {
            QTest::addRow("%s, own size", format.name) << format.format << small << small;
            QTest::addRow("%s, smaller", format.name) << format.format << QSize(640, 360) << small;
            QTest::addRow("%s, larger, stretched", format.name)
                << format.format << small << QSize(300, 100);
        }
        // With 4:2:0 the chroma planes have half the resolution, so an odd 65x37 frame needs 33x19
        // chroma samples, rounded up; sizes rounded down would miss the last column and row.
        QTest::newRow("planar 4:2:0, odd sizes")
            << QVideoFrameFormat::Format_YUV420P << QSize(65, 37) << QSize(33, 19);
        QTest::newRow("semi-planar 4:2:0, odd sizes")
            << QVideoFrameFormat::Format_NV12 << QSize(65, 37) << QSize(131, 75);
    }

    void eachFormatGivesTheFramesColoursAtTheSizeAskedFor() {
        QFETCH(Format, format);
        QFETCH(QSize, frameSize);
        QFETCH(QSize, size);
        const QVideoFrame frame = frameOfPicture(fourColours(frameSize), format);
        QVERIFY(frame.isValid());
        QVERIFY(VideoFrameImages::converts(frame));
        VideoFrameImages images;
        const QImage image = images.imageOf(frame, size);
        QCOMPARE(image.size(), size);
        // The result has the same format whatever the source, including the sources with an alpha
        // channel.
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // The tolerance leaves room for rounding on the way to YUV and back.
        const QString faults = quadrantFaults(image, 6);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // High-definition frames without a stated colour space are BT.709: the same
    // values read as BT.601 would take 20 off this red's green.
    void highDefinitionFramesAreReadAsBt709() {
        // The format is given only a size and a pixel layout, so the converter has to choose the
        // colour space itself.
        QVideoFrame frame(QVideoFrameFormat(QSize(1280, 720), QVideoFrameFormat::Format_YUV420P));
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        // BT.709, video range: red (220, 30, 30) is Y 76, Cb 109, Cr 211.
        std::memset(frame.bits(0), 76, std::size_t(frame.mappedBytes(0)));
        // mappedBytes() covers the whole plane, including any padding at the end of its rows.
        std::memset(frame.bits(1), 109, std::size_t(frame.mappedBytes(1)));
        std::memset(frame.bits(2), 211, std::size_t(frame.mappedBytes(2)));
        // The write mapping has to end before the frame can be mapped for reading.
        frame.unmap();
        // Read as BT.709 these values give about (219, 30, 30); BT.601 would give a green near 10,
        // well outside the tolerance of 6.
        const QColor seen = VideoFrameImages().imageOf(frame, QSize(64, 36)).pixelColor(32, 18);
        QVERIFY2(colourNear(seen, kRed, 6), qPrintable(seen.name()));
    }

    // A picture still held (on screen) is never written again; one let go of is.
    void aPictureStillHeldIsNeverOverwritten() {
        const QVideoFrame red = frameOfPicture(quadrants(QSize(64, 36), kRed, kRed, kRed, kRed),
                                               QVideoFrameFormat::Format_YUV420P);
        const QVideoFrame blue =
            frameOfPicture(quadrants(QSize(64, 36), kBlue, kBlue, kBlue, kBlue),
                           QVideoFrameFormat::Format_YUV420P);
        VideoFrameImages images;
        QImage held = images.imageOf(red);
        // constBits() leaves shared pixel data alone, whereas bits() could detach the image and
        // return the address of a copy.
        const uchar* const heldMemory = held.constBits();
        for (int i = 0; i < 5; ++i) {
            // This picture is let go of at the end of each round, so its memory may be used again
            // while that of the held one may not.
            const QImage next = images.imageOf(blue);
            QVERIFY(next.constBits() != heldMemory);
            QVERIFY(colourNear(held.pixelColor(10, 10), kRed, 4));
        }
        // Gives up the test's reference to the first picture, so its memory becomes available for
        // the next conversions.
        held = QImage();
        const QImage again = images.imageOf(blue);
        const QImage afterIt = images.imageOf(red);
        // Checked only after the red conversion: both pictures are held at once, so the later one
        // must not have been drawn over the earlier.
        QVERIFY(colourNear(again.pixelColor(10, 10), kBlue, 4));
        QVERIFY(colourNear(afterIt.pixelColor(10, 10), kRed, 4));
    }

    void noFrameNoPicture() {
        QVERIFY(!VideoFrameImages::converts(QVideoFrame()));
        QVERIFY(VideoFrameImages().imageOf(QVideoFrame()).isNull());
    }

    // A burst of frames while one is converted: only the newest waiting one is
    // converted after it, and its picture is the last one handed back; the
    // converter is busy until that picture is handed back.
    void theConverterSkipsFramesThatWaitedBehindANewerOne() {
        VideoFrameConverter converter;
        // Attached before the first convert(), so that no result is missed.
        QSignalSpy converted(&converter, &VideoFrameConverter::converted);
        QVERIFY(!converter.isBusy());
        const QSize size(1920, 1080);
        for (int i = 0; i < 30; ++i) {
            // Only the last of the thirty frames is green, so the colour of the final picture
            // tells whether the newest frame was the one converted.
            const QColor colour = i == 29 ? kGreen : kRed;
            converter.convert(
                frameOfPicture(quadrants(QSize(64, 36), colour, colour, colour, colour),
                               QVideoFrameFormat::Format_NV12),
                size);
        }
        QVERIFY(converter.isBusy());
        // Runs the event loop while waiting, which lets finished pictures be delivered to this
        // thread.
        QTRY_VERIFY(!converter.isBusy());
        QVERIFY(
            colourNear(converted.last().first().value<QImage>().pixelColor(960, 540), kGreen, 4));
        // Gives any surplus conversion time to report, so that it would be included in the count
        // below.
        QTest::qWait(100);
        QVERIFY2(converted.size() < 30, qPrintable(QString::number(converted.size())));
        QCOMPARE(converted.last().first().value<QImage>().size(), size);
    }

    // A converter dropped while it converts hands nothing back and leaves no
    // work behind (the sanitizers watch the conversion that was under way).
    void aConverterDroppedMidConversionHandsNothingBack() {
        // Lives outside the inner block because it is read after the converter is gone.
        int handedBack = 0;
        {
            VideoFrameConverter converter;
            connect(&converter, &VideoFrameConverter::converted, this, [&] { ++handedBack; });
            // The large target size keeps the conversion running long enough for the block to end,
            // and the converter to be destroyed, in the meantime.
            converter.convert(
                frameOfPicture(fourColours(QSize(1920, 1080)), QVideoFrameFormat::Format_YUV420P),
                QSize(3840, 2160));
        }
        // The order matters: once the pool has finished, any result it posted is already queued,
        // and processing events would then deliver it and raise the count.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10'000));
        QCoreApplication::processEvents();
        QCOMPARE(handedBack, 0);
    }
};

QTEST_GUILESS_MAIN(VideoFrameImageTest)
#include "test_video_frame_image.moc"
