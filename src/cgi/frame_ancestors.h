#pragma once

// HULLMON_FRAME_ANCESTORS: the pages allowed to frame the dashboard page,
// as the frame-ancestors source list of its Content-Security-Policy. The
// default lets the page's own origin alone, where the host dashboard frames
// it; a host on another origin is named here.

// The longest setting taken, in bytes.
constexpr unsigned kFrameAncestorsMax = 256;

// What the page says when the setting is unset, empty or refused.
extern const char kFrameAncestorsDefault[];

// The source list to send for the setting's text: the text itself when it
// is 1 to kFrameAncestorsMax bytes of sources separated by single spaces,
// each one
//   'self'
//   'none'                      (alone)
//   [scheme://]host[:port][/path]
// where scheme is a letter then letters, digits, "+", "-" or "."; host is
// DNS labels (letters, digits, "-") joined by ".", optionally after "*.",
// or an IPv6 address in brackets; port is 1 to 5 digits or "*"; path is
// letters, digits and "-._~/%". Anything else (unset, empty, a control
// character, ";" or ",", which would end the directive or the policy, a
// quote other than the two keywords, a bare "*" or a scheme alone, which
// would let any site frame the page, a wildcard "*." over a single label or
// over a common public suffix such as "co.uk" or "github.io", which would
// let every site under it frame the page) gives kFrameAncestorsDefault:
// the framing stays with the page's own origin.
const char *frame_ancestors_from_text(const char *text);
