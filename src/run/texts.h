// Texts shared by the files of the run sequence.
#pragma once

#include "text/text.h"

Text run_title();
bool help_requested();
bool version_requested();
void show_version();
void options_reset_state();
