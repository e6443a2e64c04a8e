// Work beside the program's own thread: threads for decoders that work ahead, and
// the putting out of what they captured.
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

struct WorkerThread {
    std::thread thread;
};

// The thread takes none of the signals that end the program: they stay with the
// program's thread, which acts on them where it can stop cleanly. Faults and a
// closed pipe stay with the thread that meets them, as they would without threads.
WorkerThread* start_worker(void (*body)(void*), void* context) {
    sigset_t blocked;
    sigset_t before;
    sigfillset(&blocked);
    for (const int kept : {SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&blocked, kept);
    if (pthread_sigmask(SIG_SETMASK, &blocked, &before) != 0) return nullptr;
    WorkerThread* worker = nullptr;
    try {
        worker = new WorkerThread;
        worker->thread = std::thread(body, context);
    } catch (...) {
        // No thread (a limit of processes, or of memory): the caller does the work.
        delete worker;
        worker = nullptr;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return worker;
}

void join_worker(WorkerThread* worker) {
    if (worker == nullptr) return;
    worker->thread.join();
    delete worker;
}

unsigned processor_count() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The processors this process may run on, which a container or taskset may limit.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<unsigned>(count);
    }
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

void act_on_end_signal() { check_end_signal(); }

int output_replay(const OutputCapture& from) {
    bool ok = true;
    for (std::size_t i = 0; i < from.segment_count; ++i) {
        const CaptureSegment& segment = from.segments[i];
        if (segment.handle == CAPTURE_TONE) {
            tone(segment.frequency, segment.hundredths);
            continue;
        }
        const std::size_t end = i + 1 < from.segment_count ? from.segments[i + 1].start : from.used;
        ok = output_write_run(segment.handle, from.bytes + segment.start, end - segment.start) && ok;
    }
    check_end_signal();
    return ok ? 0 : 1;
}
