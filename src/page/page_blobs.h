#pragma once

// The page document as pieces, as generated at build time by
// page_embed.cmake from page.html and the files it includes: written in
// order, each one only in the pages it is for. Each piece holds exactly size
// bytes of 7-bit ASCII and no terminator; none is empty.

#include <cstddef>

// Which pages carry a piece: every page, the standalone page alone (the back
// link to the host's root page), or the embedded page alone (its mark on the
// document element).
enum class page_for { both, standalone, embedded };

struct page_piece {
    const unsigned char *bytes;
    std::size_t size;
    page_for page;
};

// In document order; the last ends with the document's final line feed.
extern const page_piece kPagePieces[];
extern const std::size_t kPagePieceCount;

// The Content-Security-Policy's script-src and style-src directives of
// each page: "script-src 'sha256-...' ...; style-src 'sha256-...'", the
// SHA-256 (base64) of every inline <script> and <style> that page carries,
// so that the policy allows those and nothing else.
extern const char kPageHashesStandalone[];
extern const char kPageHashesEmbedded[];

// Whether the standalone (false) or embedded (true) page carries a piece.
inline bool page_carries(const page_piece &piece, bool embedded) {
    return piece.page == page_for::both || piece.page == (embedded ? page_for::embedded : page_for::standalone);
}
