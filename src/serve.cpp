#include "serve.h"

#include <cstring>

#include "api/mode_json.h"
#include "cgi/audit.h"
#include "cgi/auth.h"
#include "cgi/frame_ancestors.h"
#include "cgi/query.h"
#include "page/page.h"

namespace {

// Room for the embed parameter: 15 raw characters and the terminator.
constexpr size_t kEmbedSize = 16;

}  // namespace

void serve_request(FILE *out, const request &req, command_runner &runner) {
    const char *query = req.query;
    const bool json = std::strstr(query, "action=") || std::strstr(query, "format=json") ||
                      (req.body && std::strstr(req.body.get(), "action="));
    char embed[kEmbedSize];
    const bool embedded = !json && get_query_val(query, "embed", embed, sizeof embed) &&
                          (std::strcmp(embed, "1") == 0 || std::strcmp(embed, "true") == 0);

    if (!node_auth_ok(req)) {
        // A browser that opened the page itself gets asked for the password,
        // so it need not stand in the address; the host's frame and the
        // page's own requests are answered as ever.
        audit_password_refused(req);
        reply_auth_refused(out, !json && !embedded);
        return;
    }

    if (json) {
        mode_json(out, req, runner);
        return;
    }
    mode_html(out, embedded, req.frame_ancestors ? req.frame_ancestors : kFrameAncestorsDefault);
}
