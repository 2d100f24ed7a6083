#include "documentviewer/HtmlPageReading.h"

#include "core/RunCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace documentviewer {

namespace {

std::mutex hookMutex;
std::function<void()>& readingHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void()> currentHook() {
    const std::lock_guard lock(hookMutex);
    return readingHook();
}

// The page threads, each kept for the whole run of the program: the fonts a
// page was laid out with belong to the thread that opened them, and stay
// open with it. A page goes to a thread with nothing to do. A page a call
// left (its Stop, its time) keeps its thread until it ends, which its trial
// proved near: the next page takes another thread rather than wait behind
// it, up to kMaxPageThreads; past them it waits behind the one with least
// to do.
constexpr std::size_t kMaxPageThreads = 4;

struct PageThread {
    QThread* thread = nullptr;
    QObject* context = nullptr;  // lives in the thread: its work is queued on it
    int pages = 0;               // queued or under way
};

class PageThreads {
  public:
    static PageThreads& instance() {
        static PageThreads* threads = new PageThreads;  // outlives the post routine
        return *threads;
    }

    // The thread a new page goes to, counted as taken until released.
    PageThread* take() {
        const std::lock_guard lock(mutex_);
        PageThread* chosen = nullptr;
        for (const auto& thread : threads_)
            if (!chosen || thread->pages < chosen->pages) chosen = thread.get();
        if (!chosen || (chosen->pages > 0 && threads_.size() < kMaxPageThreads)) chosen = start();
        ++chosen->pages;
        return chosen;
    }

    void release(PageThread* thread) {
        const std::lock_guard lock(mutex_);
        --thread->pages;
    }

  private:
    PageThread* start() {
        auto& started = threads_.emplace_back(std::make_unique<PageThread>());
        started->thread = new QThread;
        started->thread->setObjectName(QStringLiteral("zelt-pagine-%1").arg(threads_.size()));
        started->thread->start();
        started->context = new QObject;
        started->context->moveToThread(started->thread);
        // The end of the program waits for a page a thread is still reading
        // or laying out (a call left it): its trial proved that it ends, and
        // the program's fonts must not go from under it.
        if (threads_.size() == 1) qAddPostRoutine([] { instance().endAll(); });
        return started.get();
    }

    void endAll() {
        std::vector<QThread*> running;
        {
            const std::lock_guard lock(mutex_);
            for (const auto& thread : threads_) running.push_back(thread->thread);
        }
        for (QThread* thread : running) {
            thread->quit();
            thread->wait();
        }
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<PageThread>> threads_;
};

// What a block's layout keeps of the fonts it was laid out with belongs to
// the thread that laid it out: let go, so that the thread that paints the
// page takes its own.
void forgetFontEngines(QTextDocument& page) {
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next())
        if (QTextLayout* layout = block.layout()) layout->setFont(layout->font());
}

}  // namespace

struct HtmlPageReading::State {
    QString html;
    QUrl base;
    QFont font;
    int width = 0;
    PageDocument::Resources resources;
    QThread* owner = nullptr;
    PageThread* thread = nullptr;

    std::mutex mutex;
    std::condition_variable changed;
    int proved = 0;  // 1: read, 2: laid out
    bool dropped = false;
    bool done = false;
    std::unique_ptr<PageDocument> page;

    // Waits until the trial has proved the step; false when the reading
    // was dropped meanwhile.
    bool waitFor(int step) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return dropped || proved >= step; });
        return !dropped;
    }

    void prove(int step) {
        const std::lock_guard lock(mutex);
        proved = std::max(proved, step);
        changed.notify_all();
    }

    // The end of the work, in its page thread: a page laid out goes to the
    // thread that asked for it, unless it was dropped; the page thread is
    // free for another.
    void finish(std::unique_ptr<PageDocument> laidOut) {
        {
            const std::lock_guard lock(mutex);
            if (laidOut && !dropped) {
                laidOut->moveToThread(owner);
                page = std::move(laidOut);
            }
            laidOut.reset();
            done = true;
            changed.notify_all();
        }
        PageThreads::instance().release(thread);
    }

    void work() {
        std::unique_ptr<PageDocument> laidOut;
        try {
            if (!waitFor(1)) return finish(nullptr);
            laidOut = std::make_unique<PageDocument>(resources);
            laidOut->setBaseUrl(base);
            laidOut->setDefaultFont(font);
            readHtmlPage(*laidOut, html);
            if (!waitFor(2)) return finish(nullptr);
            if (const auto hook = currentHook()) hook();
            layOutHtmlPage(*laidOut, width);
            forgetFontEngines(*laidOut);
        } catch (...) {
            // Out of memory, as the trial was not: no page.
            laidOut.reset();
        }
        finish(std::move(laidOut));
    }
};

HtmlPageReading::HtmlPageReading(const QString& html, const QUrl& base, const QFont& font, int width,
                                 PageDocument::Resources resources)
    : state_(std::make_shared<State>()) {
    state_->html = html;
    state_->base = base;
    state_->font = font;
    state_->width = width;
    state_->resources = std::move(resources);
    state_->owner = QThread::currentThread();
    state_->thread = PageThreads::instance().take();
    QMetaObject::invokeMethod(
        state_->thread->context, [state = state_] { state->work(); }, Qt::QueuedConnection);
}

HtmlPageReading::~HtmlPageReading() {
    std::unique_ptr<PageDocument> left;  // laid out and not taken: gone here, in its thread
    const std::lock_guard lock(state_->mutex);
    state_->dropped = true;
    left = std::move(state_->page);
    state_->changed.notify_all();
}

void HtmlPageReading::readProved() { state_->prove(1); }

void HtmlPageReading::layoutProved() { state_->prove(2); }

HtmlPageReading::Taken HtmlPageReading::take(qint64 waitMs) {
    QElapsedTimer clock;
    clock.start();
    std::unique_lock lock(state_->mutex);
    for (;;) {
        if (state_->done) return {std::move(state_->page), true};
        if (clock.elapsed() >= waitMs) return {};
        lock.unlock();
        core::checkRun();
        lock.lock();
        state_->changed.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void setHtmlPageReadingHook(std::function<void()> hook) {
    const std::lock_guard lock(hookMutex);
    readingHook() = std::move(hook);
}

}  // namespace documentviewer
