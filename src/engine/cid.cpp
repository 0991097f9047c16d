/*
 * Checks container identifiers character by character, and splits a comma-separated list into
 * identifiers, checking each one as it is taken.
 */
#include "engine/cid.h"

#include <cstring>

namespace {

bool cid_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

}  // namespace

bool valid_cid(const char *cid) {
    // An empty id fails here. A leading "-" or "." is refused, though both may appear later.
    if (!cid[0] || cid[0] == '-' || cid[0] == '.') return false;
    unsigned n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(cid); *p; ++p) {
        // Counting while scanning stops at the 129th character without reading the rest.
        if (++n > kMaxCidLength || !cid_char(*p)) return false;
    }
    return true;
}

bool read_cid_list(const char *text, std::vector<std::string> *out) {
    out->clear();
    const char *p = text;
    for (;;) {
        const char *comma = std::strchr(p, ',');
        const size_t n = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
        // This check runs before the append, so the 257th identifier is refused. "a,,b" or a
        // trailing comma yields an empty piece, which valid_cid refuses.
        if (out->size() == kMaxCidList || n > kMaxCidLength) return false;
        out->emplace_back(p, n);
        if (!valid_cid(out->back().c_str())) return false;
        if (!comma) return true;
        p = comma + 1;
    }
}
