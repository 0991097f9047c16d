#pragma once

#include <cstddef>

// Decodes standard base64 (RFC 4648 section 4: A-Z a-z 0-9 + /, "="
// padding to a multiple of four characters) into out, which holds size
// bytes, and terminates it. Returns the number of decoded bytes, or -1 when
// the text is not base64 in that form (a stray character, a wrong length,
// padding in the middle) or its bytes and the terminator do not fit.
long base64_decode(const char *text, char *out, size_t size);
