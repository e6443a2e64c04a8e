// Shared by the fuzz targets: binding the program's handles to in-memory files and
// running a whole pass in-process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A file descriptor holding the bytes, positioned at 0.
int fuzz_file_with(const std::uint8_t* data, std::size_t size);
// A folder of this process for the fleet-map file, ending with '/'.
const std::string& fuzz_directory();
// Writes (or removes, when size is 0) fleetmap.txt in fuzz_directory().
void fuzz_write_fleet_map(const std::uint8_t* data, std::size_t size);
// The words of a tail as the program's arguments, each made an option ("-Z" put in
// front of any other word), so that no input names a file to read.
std::vector<std::string> fuzz_arguments(const std::string& tail);
// Binds stdin to the capture, stderr to /dev/null and stdout to /dev/null, or to a
// memory file whose contents end up in *log when log is not null; runs the program on
// it with the tone muted; returns the exit code.
int fuzz_run(const std::uint8_t* capture, std::size_t size, const std::string& tail, std::string* log = nullptr);
