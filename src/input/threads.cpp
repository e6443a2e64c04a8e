// How many threads a pass shares its work among, one answer for both passes.
#include <algorithm>

#include "input/input.h"

namespace {

// The default's most. More threads than this decode faster into /dev/null, but on
// the machine measured a log to a file then took more than twice as long: the
// program's thread, which writes every part, spent that much longer in its writes.
constexpr unsigned WORKER_LIMIT = 4;

}  // namespace

unsigned pass_worker_count(const Options& options) {
    return options.threads != 0 ? options.threads : std::min(processor_count(), WORKER_LIMIT);
}
