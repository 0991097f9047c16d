#!/bin/sh
# `make screenshots`: the README's pictures of the page, made from the
# bundled sandbox (scripts/sandbox.sh: podman with sample containers, one of
# which crashed and needs attention) through lighttpd and headless Chromium,
# as the browser tests drive them (tests/browser/harness.mjs). Writes
# docs/img/page-light.png and docs/img/page-dark.png; the sandbox's
# containers are removed again afterwards. As root, as the sandbox is.
#
# Usage: scripts/screenshots.sh [BUILD_DIR/hullmon]   (default build/hullmon)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
hullmon=$(cd "$(dirname "${1:-$here/build/hullmon}")" && pwd)/$(basename "${1:-hullmon}")
if [ ! -x "$hullmon" ]; then
    echo "screenshots: $hullmon is not built yet; run 'make build' first" >&2
    exit 1
fi
sandbox_dir=$(dirname "$hullmon")/sandbox

"$here/tests/browser/setup.sh"
"$here/scripts/sandbox.sh" -d "$sandbox_dir" up
trap '"$here/scripts/sandbox.sh" -d "$sandbox_dir" down || true' EXIT

HULLMON_BIN=$hullmon FAKE_RUNTIME=$here/tests/fixtures/fake_runtime \
    SANDBOX_DOCKER_BIN=$sandbox_dir/bin/podman SHOTS_DIR=$here/docs/img \
    node "$here/tests/browser/screenshots.mjs"
