#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace pantalla::demo {

// Which display identifiers have content assigned. An identifier can be paired
// by hand (the pairing page) or, when a delay is set, pairs itself that long
// after the service first heard of it. Paired identifiers can be kept in a file
// so that a restarted service still knows the screens it served.
class PairingRegister {
public:
    // `autoPairDelay` none: identifiers pair only by hand.
    explicit PairingRegister(std::optional<std::chrono::milliseconds> autoPairDelay);

    // Reads the identifiers kept in `path` (one a line; unusable lines are
    // skipped) and appends every later pairing to it. False when it cannot be read.
    bool keepIn(const QString& path);

    // A request of the screen `id` for its content: true when it is paired,
    // maybe by itself just now. The first request of an unknown `id` starts its
    // automatic pairing delay.
    bool screenAsks(const QString& id);
    [[nodiscard]] bool isPaired(const QString& id) const { return m_paired.contains(id); }
    void pair(const QString& id);

    // The display identifiers the service accepts in addresses.
    [[nodiscard]] static bool isValidId(const QString& id);

private:
    void remember(const QString& id) const;

    std::optional<std::chrono::milliseconds> m_autoPairDelay;
    QSet<QString> m_paired;
    QHash<QString, QElapsedTimer> m_firstAsked;
    QString m_keepPath;
};

}  // namespace pantalla::demo
