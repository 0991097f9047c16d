#pragma once

#include <cstddef>

#include "actions/action_call.h"

// Log lines a logs request asks the runtime for.
constexpr int kLogTail = 100;
// Latest time a logs request may name: the end of the year 9999.
constexpr long long kLogTimeMax = 253402300799LL;
// Longest element of the "lines" array, in bytes.
constexpr size_t kLogLineMax = 2047;

// Cuts the next element of the "lines" array from *pos, in an output that
// ends at `end`, into line (which holds kLogLineMax + 1 bytes): up to the
// next LF, at most kLogLineMax bytes, NUL bytes included; then skips every
// LF and CR that follows. Returns the element's length. Call only while
// *pos < end.
size_t next_log_element(const char **pos, const char *end, char *line);

// The logs action: checks the identifier, then since, until and timestamps
// (each optional), then the runtime; runs "logs --tail 100 <cid>", with
// --since S, --until U and --timestamps where asked for, and writes the logs
// reply (409 when the command fails, or the deadline ends it).
void action_logs(const action_call &call);
