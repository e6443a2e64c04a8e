// How many threads a pass shares its work among, one answer for both passes.
#include <algorithm>

#include "input/input.h"

namespace {

// The default's most. On the machine measured (15 processors), eight workers decode
// the busy benchmark capture into /dev/null in 0.36 s against 0.58 s with four; more
// add little there, and each takes a part's memory with it.
constexpr unsigned WORKER_LIMIT = 8;

}  // namespace

unsigned pass_worker_count(const Options& options) {
    return options.threads != 0 ? options.threads : std::min(processor_count(), WORKER_LIMIT);
}
