#include "page/page.h"

#include "page/page_blobs.h"
#include "reply/head.h"

void mode_html(FILE *out, bool embedded, const char *frame_ancestors) {
    // Fixed texts of known length: no formatting, no allocation. A failing
    // output cannot be reported anywhere, so results are ignored. No Status
    // line: the host answers 200.
    html_header(out, embedded ? kPageHashesEmbedded : kPageHashesStandalone, frame_ancestors);
    for (std::size_t i = 0; i < kPagePieceCount; ++i)
        if (page_carries(kPagePieces[i], embedded)) std::fwrite(kPagePieces[i].bytes, 1, kPagePieces[i].size, out);
}
