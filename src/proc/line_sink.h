#pragma once

#include <cstddef>

// Takes a command's output a line at a time while the command still runs,
// so that reading a long output overlaps the command's own work instead of
// following it.
class line_sink {
public:
    virtual ~line_sink() = default;

    // One line of the output as it is captured (CR LF folded), length
    // bytes without its line feed nor a CR just before it; the text is not
    // terminated and may hold NUL bytes. A last line without a line feed
    // comes once the output has ended; an output that ends with a line
    // feed has no empty line after it. Must not throw: it is called from
    // within the runner's wait, which has processes to collect.
    virtual void line(const char *text, size_t length) noexcept = 0;
};
