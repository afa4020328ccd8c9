#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

namespace pantalla {

// The end of one asynchronous request, awaited with `co_await`. It is settled
// once, by `succeed` or `fail`; the coroutines waiting for it resume inside that
// call, and one that comes later goes on at once. Dropping an unsettled
// completion fails it, so that no waiting coroutine is left stranded.
//
// The outcome is shared with each waiter, so a waiter may safely resume after
// the object that held the completion is gone.
class Completion {
    struct Outcome {
        bool settled = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<Outcome> outcome) : m_outcome(std::move(outcome)) {}
        [[nodiscard]] bool await_ready() const noexcept { return m_outcome->settled; }
        void await_suspend(std::coroutine_handle<> waiter) { m_outcome->waiters.push_back(waiter); }
        void await_resume() const;

    private:
        std::shared_ptr<Outcome> m_outcome;
    };

    Completion() = default;
    ~Completion();
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    [[nodiscard]] bool isSettled() const { return m_outcome->settled; }
    [[nodiscard]] bool hasWaiters() const { return !m_outcome->waiters.empty(); }
    // Both do nothing on a completion that is already settled.
    void succeed() { settle(nullptr); }
    void fail(std::exception_ptr error) { settle(std::move(error)); }

    [[nodiscard]] Awaiter operator co_await() const { return Awaiter(m_outcome); }

private:
    void settle(std::exception_ptr error);

    std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
};

}  // namespace pantalla
