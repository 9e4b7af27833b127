#include "frameset/parallel.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// Shared with the pool's tasks, which may start after the job is over.
struct Job {
    std::function<void(int64_t, int64_t)> Body;
    int64_t Count = 0;
    int64_t Parts = 0;
    std::atomic<int64_t> Next{0};
    std::mutex Lock;
    std::condition_variable AllDone;
    int64_t Done = 0;  // under Lock
    std::exception_ptr Error;

    // Takes parts until none is left.
    void Work()
    {
        for (;;) {
            const int64_t part = Next.fetch_add(1, std::memory_order_relaxed);
            if (part >= Parts)
                return;
            const int64_t begin = Count * part / Parts;
            const int64_t end = Count * (part + 1) / Parts;
            std::exception_ptr error;
            try {
                Body(begin, end);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> guard(Lock);
            if (error && !Error)
                Error = error;
            if (++Done == Parts)
                AllDone.notify_all();
        }
    }
};

}  // namespace

int ParallelThreads()
{
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

void ParallelFor(int64_t count, int64_t minPerPart, const std::function<void(int64_t begin, int64_t end)>& body)
{
    if (count <= 0)
        return;
    const int64_t threads = ParallelThreads();
    // A few parts per thread even out parts that take longer than others.
    const int64_t parts = std::min(count / std::max<int64_t>(minPerPart, 1), threads * 4);
    if (threads <= 1 || parts <= 1) {
        body(0, count);
        return;
    }
    auto job = std::make_shared<Job>();
    job->Body = body;
    job->Count = count;
    job->Parts = parts;
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int64_t i = 1; i < std::min(threads, parts); ++i) {
        try {
            pool->start([job] { job->Work(); });
        } catch (...) {
            // The tasks already started still run on the caller's data: the
            // parts none of them takes are worked here, and the job waited for.
            break;
        }
    }
    job->Work();
    std::unique_lock<std::mutex> guard(job->Lock);
    job->AllDone.wait(guard, [&] { return job->Done == job->Parts; });
    if (job->Error)
        std::rethrow_exception(job->Error);
}
