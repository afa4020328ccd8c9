#pragma once

#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace pantalla::test {

// How an awaited operation ended: its value, or the text of its failure.
template <typename T>
struct Outcome {
    std::optional<T> value;
    QString failure;  // empty when it succeeded
};

template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
    Outcome<T> outcome;
    try {
        outcome.value = co_await std::move(task);
    } catch (const std::exception& error) {
        outcome.failure = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

// An operation without a value: `value` is set when it succeeded.
struct Done {};

inline QCoro::Task<Outcome<Done>> capture(QCoro::Task<void> task) {
    Outcome<Done> outcome;
    try {
        co_await std::move(task);
        outcome.value = Done{};
    } catch (const std::exception& error) {
        outcome.failure = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

// Runs the event loop until `task` has ended and tells how it ended.
template <typename T>
auto outcomeOf(QCoro::Task<T> task) {
    return QCoro::waitFor(capture(std::move(task)));
}

}  // namespace pantalla::test
