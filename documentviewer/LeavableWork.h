#pragma once
// Work that takes as long as another component makes it (the print system
// asked for a printer's sheet, a document handed to it), run in a thread of
// its own while the call waits for it with the run's stop and time-out
// heard (core::checkRun). A call that leaves (the run stopped, or the wait
// passed its time) lets the work go on to its end in its thread: its result
// is dropped then.
//
// Only work that keeps to what it is given may be left so: it reaches
// nothing of the caller's, which may be gone when it ends.

#include "core/RunCheck.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace documentviewer {

// The works started and not ended yet (the tests wait for them).
inline std::atomic<int>& leavableWorksRunning() {
    static std::atomic<int> running{0};
    return running;
}

// Runs work, waiting for it at most waitMs: its result, or nothing when it
// did not end in time. What the work throws is thrown here; so are the
// run's stop and time-out. The work is told, through the flag it is given,
// once the call has left it (it may then leave undone what it has not done).
template <class Result>
std::optional<Result> runLeavable(std::function<Result(const std::atomic<bool>& left)> work, qint64 waitMs) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        std::atomic<bool> left{false};
        bool done = false;
        std::optional<Result> result;
        std::exception_ptr failure;
    };
    auto shared = std::make_shared<Shared>();
    ++leavableWorksRunning();
    std::thread([shared, work = std::move(work)] {
        std::optional<Result> result;
        std::exception_ptr failure;
        try {
            result.emplace(work(shared->left));
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
            shared->failure = failure;
            shared->done = true;
            shared->ended.notify_all();
        }
        --leavableWorksRunning();
    }).detach();
    // Whatever leaves the wait but the work's end leaves the work.
    struct Leaving {
        Shared& shared;
        ~Leaving() { shared.left = true; }
    } leaving{*shared};
    QElapsedTimer clock;
    clock.start();
    std::unique_lock lock(shared->mutex);
    for (;;) {
        if (shared->done) {
            if (shared->failure) std::rethrow_exception(shared->failure);
            return std::move(shared->result);
        }
        if (clock.elapsed() >= waitMs) return std::nullopt;
        lock.unlock();
        core::checkRun();
        lock.lock();
        shared->ended.wait_for(lock, std::chrono::milliseconds(10));
    }
}

}  // namespace documentviewer
