/*
 * Holds two tables: identifiers already paired, and unpaired ones with a timer running since their
 * first request. screenAsks moves an identifier from the second to the first through pair, which
 * also appends it to the keep file. keepIn fills the paired table directly, so loading a file
 * writes nothing back to it.
 */
#include "pairing_register.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace pantalla::demo {

namespace {
// A flood of made-up identifiers must not grow the service without bound.
constexpr qsizetype kMaxWaiting = 4096;
}  // namespace

PairingRegister::PairingRegister(std::optional<std::chrono::milliseconds> autoPairDelay)
    : m_autoPairDelay(autoPairDelay) {}

bool PairingRegister::keepIn(const QString& path) {
    m_keepPath = path;
    QFile file(path);
    // A missing file is no failure: remember creates it at the first new pairing.
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    while (!file.atEnd()) {
        const QString id = QString::fromUtf8(file.readLine()).trimmed();
        if (isValidId(id)) {
            m_paired.insert(id);
        }
    }
    return true;
}

bool PairingRegister::screenAsks(const QString& id) {
    if (isPaired(id)) {
        return true;
    }
    if (!m_autoPairDelay) {
        return false;
    }
    auto asked = m_firstAsked.find(id);
    if (asked == m_firstAsked.end()) {
        // A full table is dropped whole, so identifiers still waiting start their delay again at
        // their next request.
        if (m_firstAsked.size() >= kMaxWaiting) {
            m_firstAsked.clear();
        }
        asked = m_firstAsked.insert(id, QElapsedTimer());
        asked->start();
    }
    // A delay of 0 ms pairs at the first request, as no elapsed time is below it.
    if (std::chrono::milliseconds(asked->elapsed()) < *m_autoPairDelay) {
        return false;
    }
    std::printf("pantalla-demo-service: %s paired by itself\n", qPrintable(id));
    std::fflush(stdout);
    pair(id);
    return true;
}

void PairingRegister::pair(const QString& id) {
    m_firstAsked.remove(id);
    // Pairing twice must not add a second line to the file.
    if (!isPaired(id)) {
        m_paired.insert(id);
        remember(id);
    }
}

void PairingRegister::remember(const QString& id) const {
    if (m_keepPath.isEmpty()) {
        return;
    }
    QFile file(m_keepPath);
    if (!file.open(QIODevice::Append | QIODevice::Text) || file.write(id.toUtf8() + '\n') < 0) {
        std::fprintf(stderr, "pantalla-demo-service: cannot record %s in %s\n", qPrintable(id),
                     qPrintable(m_keepPath));
    }
}

bool PairingRegister::isValidId(const QString& id) {
    static const QRegularExpression kPattern(u"^[0-9A-Za-z-]{1,64}$"_s);
    return kPattern.match(id).hasMatch();
}

}  // namespace pantalla::demo
