// One decode pass run in-process over a capture given as bytes, as a run makes it
// after its header, the activity report printed after it when asked for: what the
// checks of the parallel pass hold beside the decoding in line.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "decode/decode_internal.h"
#include "platform/platform.h"
#include "run/run.h"
#include "support/temp_fd.h"

struct DecodePassOutput {
    std::string out;          // standard output
    std::string err;          // standard error
    SummaryFacts facts;
    PartCounts parts;         // what a parallel pass did
    bool map_loaded = false;  // the fleet-map line given was loaded
};

inline int decode_pass_file() {
    const int fd = memfd_create("oswlog-decode-pass", 0);
    if (fd < 0) std::abort();
    return fd;
}

// fleet_line: a definition, with " #" and the known channels after it or not; nullptr
// for no map. shared_errors: standard error leads to the same file as standard output.
inline DecodePassOutput run_decode_pass(const std::string& capture, const Options& options, const char* fleet_line,
                                        LineEnd line_end = LineEnd::lf, bool shared_errors = false) {
    const int in = decode_pass_file();
    if (!capture.empty() && write(in, capture.data(), capture.size()) != static_cast<ssize_t>(capture.size())) std::abort();
    lseek(in, 0, SEEK_SET);
    const int out = decode_pass_file();
    const int err = shared_errors ? dup(out) : decode_pass_file();
    platform_bind_for_test(in, out, err, "", "/nonexistent-oswlog-dir/");
    // A tone waits for its length; nobody hears it here.
    platform_set_tone_hook([](std::uint16_t, std::uint16_t) {});
    text_store_prepare();
    set_line_end(line_end);

    DecodePassOutput result;
    FleetMap map;
    if (fleet_line != nullptr) {
        std::string definition = fleet_line;
        const std::size_t hash = definition.find('#');
        if (hash != std::string::npos) {
            read_known_channels(definition.c_str() + hash, map);
            definition.resize(hash);
        }
        FleetMapError error;
        result.map_loaded = parse_fleet_map(definition.data(), map, error) == 0;
    }
    std::unique_ptr<ActivityCounts> activity;
    if (options.activity && !options.quiet) activity = std::make_unique<ActivityCounts>();
    DecodeSetup setup{options, map, SYSKIND_ALL, HANDLE_STDOUT, HANDLE_STDERR, result.map_loaded, activity.get()};
    setup.parts = &result.parts;
    auto reader = std::make_unique<InputReader>();
    reader_init(*reader, HANDLE_STDIN);
    decode_pass(*reader, setup, result.facts);
    if (activity != nullptr) print_activity_text(*activity, HANDLE_STDOUT);
    output_flush();
    result.out = temp_fd_contents(out);
    result.err = temp_fd_contents(err);
    platform_set_tone_hook(nullptr);
    platform_bind_for_test(0, 1, 2, nullptr, nullptr);
    close(in);
    close(out);
    close(err);
    return result;
}
