#include "platform/completion.h"

#include <stdexcept>
#include <utility>

namespace pantalla {

void Completion::Awaiter::await_resume() const {
    if (m_outcome->error) {
        std::rethrow_exception(m_outcome->error);
    }
}

Completion::~Completion() {
    fail(std::make_exception_ptr(std::runtime_error("abandoned")));
}

void Completion::settle(std::exception_ptr error) {
    // Keeps the outcome alive: a waiter may drop this completion when it resumes.
    const std::shared_ptr<Outcome> outcome = m_outcome;
    if (outcome->settled) {
        return;
    }
    outcome->settled = true;
    outcome->error = std::move(error);
    const auto waiters = std::exchange(outcome->waiters, {});
    for (const std::coroutine_handle<> waiter : waiters) {
        waiter.resume();
    }
}

}  // namespace pantalla
