#!/bin/sh
# Everything `make lint` checks, one section (a shell function) per tool.
# Each section installs what it needs when missing and returns non-zero on
# a finding. Every section runs, whatever the others found; the script
# fails if any failed.
set -u
cd "$(dirname "$0")/.."

# The page's script: ESLint over its parts (src/page/js), their unit tests
# (tests/page) and the script as the page carries it, joined by
# src/page/page_embed.cmake into build-lint/page_script.js, where a name
# two parts define shows; then tsc over the parts, with strictNullChecks
# (src/page/tsconfig.json). ESLint and TypeScript are pinned in
# src/page/package-lock.json; tests/page/setup.sh installs them.
lint_page() {
    command -v cmake >/dev/null 2>&1 || ./scripts/deps.sh cmake || return 1
    tests/page/setup.sh || return 1
    mkdir -p build-lint
    cmake -DPAGE_DIR="$PWD/src/page" -DOUT="$PWD/build-lint/page_blobs.cpp" -DVERSION=0.0.0 \
        -DSCRIPT_OUT="$PWD/build-lint/page_script.js" -P src/page/page_embed.cmake || return 1
    page_status=0
    src/page/node_modules/.bin/eslint --max-warnings 0 -c src/page/eslint.config.js \
        src/page/js tests/page build-lint/page_script.js || page_status=1
    (cd src/page && node_modules/.bin/tsc -p tsconfig.json) || page_status=1
    return "$page_status"
}

failed=""
for section in lint_page; do
    echo "== $section"
    "$section" || failed="$failed $section"
done
if [ -n "$failed" ]; then
    echo "lint failed:$failed"
    exit 1
fi
echo "lint passed"
