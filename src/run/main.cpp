// oswlog: reads control-channel captures, named or on standard input, and prints
// their logs.
#include "platform/platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
    const int code = platform_start(argc, argv);
    if (code != 0) exit_program(code);
    text_store_prepare();
    exit_program(run_command_line(argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv));
}
