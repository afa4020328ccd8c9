#pragma once

#include <QCoroTask>
#include <QString>
#include <QTest>

#include <exception>
#include <optional>
#include <type_traits>

namespace pantalla::test {

// What a task ended with: its value, or the text of the exception it threw.
template <typename T>
struct Outcome {
    bool finished = false;
    std::optional<T> value;
    QString error;
};

template <>
struct Outcome<void> {
    bool finished = false;
    QString error;
};

template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, Outcome<T>* outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            outcome->value = co_await task;
        }
    } catch (const std::exception& error) {
        outcome->error = QString::fromUtf8(error.what());
    }
    outcome->finished = true;
}

// Runs the event loop until `task` has ended (at most `timeoutMs`) and tells how.
template <typename T>
Outcome<T> finish(QCoro::Task<T> task, int timeoutMs = 10000) {
    Outcome<T> outcome;
    auto runner = runInto(std::move(task), &outcome);
    (void)QTest::qWaitFor([&] { return outcome.finished; }, timeoutMs);  // `finished` tells
    return outcome;
}

}  // namespace pantalla::test
