#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace pantalla {

// A failure of the player's own, such as a refused status. Its text is
// "Exception: " followed by the message.
class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const QString& message)
        : std::runtime_error("Exception: " + message.toStdString()), m_message(message) {}

    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The network could not complete a request: no route, refused, cut, stalled,
// too many redirects.
class TransportError : public std::runtime_error {
public:
    explicit TransportError(const QString& detail) : std::runtime_error(detail.toStdString()) {}
};

// The failure of a request whose network client went before it was sent.
[[nodiscard]] inline QString cancelledRequestText(const QString& url) {
    return QStringLiteral("cancelada: ") + url;
}

// A body went past the size bound of its transfer, which was given up there.
class BodyTooLarge : public std::runtime_error {
public:
    explicit BodyTooLarge(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// The text of a failure, as the loads record and log it.
[[nodiscard]] inline QString failureText(const std::exception& failure) {
    return QString::fromUtf8(failure.what());
}

}  // namespace pantalla
