#pragma once

#include <cstddef>

#include "proc/heap_text.h"
#include "proc/line_sink.h"

// What one runtime command left behind; the action that ran the command
// owns it.
struct command_output {
    // Everything the command printed, as a terminated text; null when it
    // could not be started or its output could not be held in memory.
    heap_text text;
    // The bytes of text before its terminator. The text is the command's
    // output byte for byte, so it may hold NUL bytes of its own: readers go
    // by this length, never by the first NUL.
    size_t length = 0;
    // What it wrote to its standard error, apart from text and folded
    // alike: empty when its command line sends that along with its output
    // ("2>&1"), as most do. Null exactly when text is null. A reader that
    // must not pass the output on (it may hold what the node keeps secret)
    // can still pass this on to say why the command failed.
    heap_text errors;
    size_t errors_length = 0;
    // Its exit status: 0 to 255 as it exited, 128 + N when it died of
    // signal N, 124 when the request's deadline ended it, -1 when it could
    // not be started or its output could not be held.
    int status = -1;
};

// Most command lines one action runs at once.
constexpr int kMaxCommands = 2;

// Runs the command lines of one action. The actions take a runner instead
// of starting processes themselves, so that tests and the fuzzer can hand
// them canned outputs.
class command_runner {
public:
    virtual ~command_runner() = default;

    // Runs `count` (at most kMaxCommands) command lines together and fills
    // out[i] for commands[i]. Returns once every one has ended or has been
    // ended; nothing it started is left running.
    virtual void run(const char *const *commands, command_output *out, int count) = 0;

    // Runs one command line as run does, and also hands each line of its
    // output to `lines` as it comes (see line_sink.h), from within the
    // wait. out still receives the whole output: a failed command's reply
    // quotes it, and what the lines were read into is then let go.
    virtual void run_lines(const char *command, command_output *out, line_sink &lines) = 0;
};
