#include "platform/video_backend.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Whether a library whose file name contains `name` is mapped into this process.
bool isLoaded(const QString& name) {
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && QString::fromUtf8(maps.readAll()).contains(name);
}

}  // namespace

// The backend is loaded once, and only the one QtMultimedia plays with: each
// backend plugin brings its own media libraries, and loading an unused one
// only lengthens the start.
class VideoBackendTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsOnlyTheBackendInUse() {
        QVERIFY2(!isLoaded(u"gstreamermediaplugin"_s), "loaded before the start");
        QCOMPARE(pantalla::initVideoBackend(), QString());
        QVERIFY(isLoaded(u"libgstreamermediaplugin"_s));
        QVERIFY2(!isLoaded(u"libffmpegmediaplugin"_s), "an unused backend was loaded");
        QCOMPARE(pantalla::initVideoBackend(), QString());  // a second call does nothing
    }
};

QTEST_MAIN(VideoBackendTest)
#include "test_video_backend.moc"
