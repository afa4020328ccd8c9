#include "platform/video_frame_image.h"

#include <QTest>
#include <QVideoFrameFormat>

#include <cmath>

using namespace pantalla;

namespace {

struct YCbCr {
    int y;
    int cb;
    int cr;
};

// BT.601 with the video range, the rule for pictures below 720 lines.
YCbCr bt601(QColor colour) {
    const double r = colour.redF();
    const double g = colour.greenF();
    const double b = colour.blueF();
    return {static_cast<int>(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b)),
            static_cast<int>(std::lround(128 - 37.797 * r - 74.203 * g + 112.0 * b)),
            static_cast<int>(std::lround(128 + 112.0 * r - 93.786 * g - 18.214 * b))};
}

// A 4 x 2 frame: its left 2 x 2 block in `left`, its right one in `right`.
QVideoFrame frameOf(QVideoFrameFormat::PixelFormat format, QColor left, QColor right) {
    QVideoFrame frame(QVideoFrameFormat(QSize(4, 2), format));
    if (!frame.map(QVideoFrame::WriteOnly)) {
        return {};
    }
    const YCbCr blocks[2] = {bt601(left), bt601(right)};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const QColor colour = x < 2 ? left : right;
            uchar* row = frame.bits(0) + y * frame.bytesPerLine(0);
            switch (format) {
                case QVideoFrameFormat::Format_BGRA8888:
                    row[x * 4] = uchar(colour.blue());
                    row[x * 4 + 1] = uchar(colour.green());
                    row[x * 4 + 2] = uchar(colour.red());
                    row[x * 4 + 3] = 255;
                    break;
                default:
                    row[x] = uchar(blocks[x / 2].y);
            }
        }
    }
    for (int block = 0; block < 2; ++block) {
        const auto cb = uchar(blocks[block].cb);
        const auto cr = uchar(blocks[block].cr);
        switch (format) {
            case QVideoFrameFormat::Format_YUV420P:
                frame.bits(1)[block] = cb;
                frame.bits(2)[block] = cr;
                break;
            case QVideoFrameFormat::Format_YV12:
                frame.bits(1)[block] = cr;
                frame.bits(2)[block] = cb;
                break;
            case QVideoFrameFormat::Format_NV12:
                frame.bits(1)[block * 2] = cb;
                frame.bits(1)[block * 2 + 1] = cr;
                break;
            case QVideoFrameFormat::Format_NV21:
                frame.bits(1)[block * 2] = cr;
                frame.bits(1)[block * 2 + 1] = cb;
                break;
            default:
                break;
        }
    }
    frame.unmap();
    return frame;
}

bool near(QColor seen, QColor wanted) {
    return std::abs(seen.red() - wanted.red()) <= 3 &&
           std::abs(seen.green() - wanted.green()) <= 3 &&
           std::abs(seen.blue() - wanted.blue()) <= 3;
}

}  // namespace

// The pictures the software scene graph draws of video frames.
class VideoFrameImageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachFormatGivesTheFramesColours_data() {
        QTest::addColumn<QVideoFrameFormat::PixelFormat>("format");
        QTest::newRow("planar 4:2:0") << QVideoFrameFormat::Format_YUV420P;
        QTest::newRow("planar 4:2:0, Cr first") << QVideoFrameFormat::Format_YV12;
        QTest::newRow("semi-planar 4:2:0") << QVideoFrameFormat::Format_NV12;
        QTest::newRow("semi-planar 4:2:0, Cr first") << QVideoFrameFormat::Format_NV21;
        QTest::newRow("RGB") << QVideoFrameFormat::Format_BGRA8888;
    }

    void eachFormatGivesTheFramesColours() {
        QFETCH(QVideoFrameFormat::PixelFormat, format);
        const QColor left(220, 30, 30);
        const QColor right(30, 200, 40);
        const QVideoFrame frame = frameOf(format, left, right);
        QVERIFY(frame.isValid());
        VideoFrameImages images;
        const QImage image = images.imageOf(frame);
        QCOMPARE(image.size(), QSize(4, 2));
        QVERIFY(!image.hasAlphaChannel());
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                const QColor wanted = x < 2 ? left : right;
                QVERIFY2(near(image.pixelColor(x, y), wanted),
                         qPrintable(QStringLiteral("(%1, %2): %3 for %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(image.pixelColor(x, y).name(), wanted.name())));
            }
        }
    }

    void noFrameNoPicture() { QVERIFY(VideoFrameImages().imageOf(QVideoFrame()).isNull()); }
};

QTEST_GUILESS_MAIN(VideoFrameImageTest)
#include "test_video_frame_image.moc"
