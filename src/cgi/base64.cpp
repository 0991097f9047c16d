#include "cgi/base64.h"

namespace {

// The value of one base64 digit, or -1.
int digit_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

long base64_decode(const char *text, char *out, size_t size) {
    size_t written = 0;
    for (const char *p = text; *p; p += 4) {
        int v[4];
        int pad = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = p[i];
            if (!c) return -1;  // not a multiple of four
            if (c == '=') {
                v[i] = 0;
                ++pad;
                continue;
            }
            // A digit after "=" is padding in the middle.
            if (pad || (v[i] = digit_value(c)) < 0) return -1;
        }
        // Two "=" at most, and only in the last group.
        if (pad > 2 || (pad && p[4])) return -1;
        const unsigned long group = static_cast<unsigned long>(v[0]) << 18 | static_cast<unsigned long>(v[1]) << 12 |
                                    static_cast<unsigned long>(v[2]) << 6 | static_cast<unsigned long>(v[3]);
        const int bytes = 3 - pad;
        if (written + static_cast<size_t>(bytes) + 1 > size) return -1;
        for (int i = 0; i < bytes; ++i) out[written++] = static_cast<char>((group >> (16 - 8 * i)) & 0xff);
    }
    if (size == 0) return -1;
    out[written] = '\0';
    return static_cast<long>(written);
}
