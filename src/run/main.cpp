// oswlog: reads a control-channel capture from standard input and prints its log.
#include "platform/platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
    const int code = platform_start(argc, argv);
    if (code != 0) exit_program(code);
    text_store_prepare();
    char tail[COMMAND_TAIL_SIZE];
    read_command_tail(tail);
    exit_program(run_command(read_options(tail), FleetMapSource{}));
}
