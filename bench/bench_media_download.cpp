// Downloads a 1 GiB media file from a loopback server through the player's
// media cache, then the same file with `curl -o`, and compares peak memory
// above idle and throughput. Targets: under 64 MiB above idle, at least 0.8x
// curl's throughput.
#include "services/media_cache.h"
#include "services/media_store.h"
#include "services/network_client.h"
#include "support/loopback_http_server.h"
#include "support/task_outcome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <optional>

using namespace pantalla;
using namespace pantalla::test;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kFileSize = 1024 * kMiB;
constexpr double kMemoryTargetMiB = 64.0;
constexpr double kThroughputTarget = 0.8;
constexpr int kRounds = 3;

qint64 median(QList<qint64> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Where the cache keeps the download of `url`.
std::optional<QString> cachedPath(const QString& url) {
    const auto name = MediaCache::fileNameFor(url);
    return name ? std::optional<QString>(MediaCache::directory() + QLatin1Char('/') + *name)
                : std::nullopt;
}

// A line of /proc/self/status in KiB, e.g. "VmRSS" or "VmHWM".
qint64 statusKiB(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':')) {
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// Starts a new peak (VmHWM) from the current resident size.
bool resetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

bool writeMediaFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray block(static_cast<qsizetype>(kMiB), '\0');
    for (qsizetype i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>((i * 131) % 251);
    }
    for (qint64 written = 0; written < kFileSize; written += kMiB) {
        if (file.write(block) != block.size()) {
            return false;
        }
    }
    return true;
}

double mibPerSecond(qint64 bytes, qint64 ms) {
    return ms > 0 ? (static_cast<double>(bytes) / kMiB) / (static_cast<double>(ms) / 1000.0) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toUtf8());
    qputenv("XDG_CACHE_HOME", dir.path().toUtf8());  // the media cache goes inside it too
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    if (!dir.isValid() || !writeMediaFile(source)) {
        out << "bench: cannot write the 1 GiB source file in " << dir.path() << Qt::endl;
        return 2;
    }

    // The server runs on a thread of its own, as a real media store would be
    // another process: neither client competes with it for the event loop.
    QThread serverThread;
    serverThread.start();
    QObject inServerThread;
    inServerThread.moveToThread(&serverThread);
    LoopbackHttpServer* server = nullptr;
    QMetaObject::invokeMethod(
        &inServerThread,
        [&] {
            server = new LoopbackHttpServer;
            server->respond(QStringLiteral("/media/big.bin"),
                            ScriptedResponse::fromFile(source, "application/octet-stream"));
        },
        Qt::BlockingQueuedConnection);
    const QString url = server->address(QStringLiteral("/media/big.bin"));
    NetworkClient network;
    MediaStore store(server->addressesHere().mediaBaseUrl, {}, network);

    // Rounds alternate between the player and curl so that both meet the same
    // machine; the medians are compared.
    const qint64 idleKiB = statusKiB("VmRSS");
    const bool peakReset = resetPeak();
    QList<qint64> playerTimes;
    QList<qint64> curlTimes;
    bool curlOk = true;
    for (int round = 0; round < kRounds; ++round) {
        QFile::remove(*cachedPath(url));
        QElapsedTimer timer;
        timer.start();
        const auto outcome = outcomeOf(store.downloadToTemp(url));
        playerTimes.append(timer.elapsed());
        if (!outcome.value || QFile(*outcome.value).size() != kFileSize) {
            out << "bench: the download failed: " << outcome.failure << Qt::endl;
            return 2;
        }
        const QString curlTarget = dir.filePath(QStringLiteral("curl.bin"));
        QFile::remove(curlTarget);
        QProcess curl;
        timer.restart();
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-o"), curlTarget, url});
        curl.waitForFinished(-1);
        curlTimes.append(timer.elapsed());
        curlOk = curlOk && curl.exitCode() == 0 && QFile(curlTarget).size() == kFileSize;
    }
    const qint64 peakKiB = statusKiB("VmHWM");

    QMetaObject::invokeMethod(
        &inServerThread, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    const double aboveIdleMiB = static_cast<double>(peakKiB - idleKiB) / 1024.0;
    const qint64 playerMs = median(playerTimes);
    const qint64 curlMs = median(curlTimes);
    const double player = mibPerSecond(kFileSize, playerMs);
    const double reference = mibPerSecond(kFileSize, curlMs);
    out << "media download of 1 GiB over loopback, median of " << kRounds << " rounds\n"
        << "  peak memory above idle: " << QString::number(aboveIdleMiB, 'f', 1) << " MiB"
        << (peakReset ? "" : " (peak not reset: includes start-up)") << " (target < "
        << kMemoryTargetMiB << ")\n"
        << "  player: " << QString::number(player, 'f', 0) << " MiB/s in " << playerMs << " ms\n"
        << "  curl -o: "
        << (curlOk ? QString::number(reference, 'f', 0) + QStringLiteral(" MiB/s in ") +
                         QString::number(curlMs) + QStringLiteral(" ms")
                   : QStringLiteral("failed"))
        << "\n  ratio: " << QString::number(reference > 0 ? player / reference : 0.0, 'f', 2)
        << " (target >= " << kThroughputTarget << ")" << Qt::endl;
    const bool met =
        aboveIdleMiB < kMemoryTargetMiB && curlOk && player >= kThroughputTarget * reference;
    out << (met ? "targets met" : "targets missed") << Qt::endl;
    return met ? 0 : 1;
}
