#pragma once

#include <cstdio>

#include "proc/runner.h"

// The "text" member of a reply about an engine command that gave nothing
// to read (inspect, rows): what the engine wrote on its standard error (the
// deadline's note included), then, for output that ended well but could
// not be read (status 0), hullmon's line that says so; null for a command
// whose texts are gone (-1). Never the command's output: it is what the
// engine says of the containers, environments and all.
void reply_engine_failure(FILE *out, int status, const command_output &result);
