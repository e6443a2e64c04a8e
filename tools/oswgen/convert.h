// Converting captures between the three-token text form and 4-byte records.
#pragma once

#include <cstdio>

#include "capture.h"

// Reads three-token text lines ("G 308 2A5C") from in and writes a 4-byte record for
// each. Lines that are not exactly one word are left out and counted on standard
// error. 0 on success, 1 on a read or write error.
int convert_text_to_binary(std::FILE* in, OutputBuffer& out);

// Reads 4-byte records from in and writes one three-token line for each word. Time
// stamps, marker records and records without a word have no three-token form: they
// are left out and counted on standard error, as are trailing bytes of a last record
// cut short. 0 on success, 1 on a read or write error.
int convert_binary_to_text(std::FILE* in, OutputBuffer& out);
