// STUB: replaced by the reading steps and the text readers.
#include "input/input.h"
int read_record_decode(InputReader&, Osw& s) { s.status = STATUS_END; s.cmd = CMD_GAP; return -1; }
int read_record_prescan(InputReader&, Osw&) { return -1; }
int read_text_osw(InputReader&, Osw&) { return -1; }
int read_alt_text_osw(InputReader&, Osw&) { return -1; }
