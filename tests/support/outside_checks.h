#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QTest>

#include <chrono>
#include <functional>

namespace pantalla::test {

// Polls `condition` on the wall clock (each look at an outside process can take
// a while) until it holds or `timeout` has passed, serving this process's
// events meanwhile.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(100);
    }
    return true;
}

// Whether each of the four corner pixels of `screen` passes `accepts`; false
// for no picture at all.
[[nodiscard]] bool eachCorner(const QImage& screen, const std::function<bool(QRgb)>& accepts);

// The pairing picture reaches every corner; a bare X server's own root is black.
[[nodiscard]] bool cornersPainted(const QImage& screen);

// The share of pixels of `a` and `b` whose channels differ by more than
// `threshold`; 1 for pictures of different sizes.
[[nodiscard]] double differingShare(const QImage& a, const QImage& b, int threshold = 32);

}  // namespace pantalla::test
