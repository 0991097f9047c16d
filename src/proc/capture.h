#pragma once

#include <cstddef>

#include "proc/heap_text.h"
#include "proc/line_sink.h"

// The growing text a command's output is gathered in. Invariant once text
// is set: capacity >= length + 1 and text[length] is the terminator.
struct capture_text {
    heap_text text;
    size_t length = 0;
    size_t capacity = 0;
};

// Makes room for n more bytes and the terminator: grows the block to 8192
// bytes, then by doubling, whenever length + n + 1 exceeds the capacity.
// Returns false when memory runs out; the text is then unchanged.
bool capture_reserve(capture_text *cap, size_t n);

// Appends n bytes read from a command's pipe, folding each CR that is
// directly followed by LF into one LF, also when the pair straddles two
// reads. Grows the block to 8192 bytes, then by doubling, whenever
// length + n + 1 exceeds the capacity. Returns false when memory runs out;
// the text then still holds what it held before.
bool capture_append(capture_text *cap, const char *data, size_t n);

// How far a growing capture's lines have been handed on.
struct line_cursor {
    size_t start = 0;    // where the next line begins
    size_t scanned = 0;  // bytes from start on known to hold no line feed
};

// Hands each line of cap that a line feed has ended since the last call
// to sink, as line_sink::line describes. Call it after each append: an
// append may turn the last byte, a CR, into the line feed of a CR LF pair.
void capture_hand_lines(const capture_text &cap, line_cursor *cursor, line_sink &sink);

// Once the output has ended: hands what follows the last line feed, when
// anything does.
void capture_hand_rest(const capture_text &cap, line_cursor *cursor, line_sink &sink);
