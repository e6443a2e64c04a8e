// How many threads a pass shares its work among, one answer for both passes.
#include <algorithm>

#include "input/input.h"

namespace {

// The default's most. On the machine measured (15 processors), eight workers decode
// the busy benchmark capture into /dev/null in 0.36 s against 0.58 s with four; more
// add little there, and each takes a part's memory with it.
constexpr unsigned WORKER_LIMIT = 8;
// A JSON stream is four times the log's bytes and a CSV one twice, all of them
// made by the workers, and more workers keep gaining there: the busy capture's JSON
// stream took 0.40 s with eight and 0.25 s with fourteen. One processor is left to
// the program's thread, which checks and puts out every part: with fifteen workers
// on the fifteen processors the stream took 0.31 s.
constexpr unsigned STRUCTURED_WORKER_LIMIT = 16;

}  // namespace

unsigned pass_worker_count(const Options& options) {
    if (options.threads != 0) return options.threads;
    const unsigned processors = processor_count();
    if (options.form == OutputForm::text) return std::min(processors, WORKER_LIMIT);
    // With two or one, leaving one out would leave too few workers to share a pass.
    return processors <= 2 ? processors : std::min(processors - 1, STRUCTURED_WORKER_LIMIT);
}
