#!/bin/bash
# Everything `make lint` checks, one section (a shell function) per tool.
# Each section installs what it needs when missing and returns non-zero on
# a finding. Every section runs, whatever the others found; the script
# fails if any failed.
#
# usage: scripts/lint.sh [--fix]
#   --fix  formats the C and C++ sources (clang-format) and the JavaScript
#          (Prettier) in place instead of checking their layout
#
# TIDY_BUILD is the folder of the build that clang-tidy reads (build-tidy
# by default).
# shellcheck disable=SC2317 # the sections are called by name, from the loop at the end
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
TIDY_BUILD=${TIDY_BUILD:-build-tidy}
fix=0
[ "${1:-}" = "--fix" ] && fix=1

# The C and C++ sources that git tracks, NUL-separated.
c_sources() {
    git ls-files -z -- '*.c' '*.cpp' '*.h'
}

# Every shell script that git tracks: *.sh, and files whose first line
# names sh or bash.
shell_scripts() {
    git ls-files -z | while IFS= read -r -d '' f; do
        [ -f "$f" ] || continue
        case $f in
        *.sh) printf '%s\0' "$f" ;;
        *) if head -n 1 "$f" | grep -Eq '^#!(/usr)?/bin/(env )?(ba)?sh'; then printf '%s\0' "$f"; fi ;;
        esac
    done
}

# The layout of .clang-format, checked (or applied with --fix).
lint_format() {
    command -v clang-format >/dev/null 2>&1 || ./scripts/deps.sh clang-format || return 1
    if [ "$fix" = 1 ]; then
        c_sources | xargs -0 clang-format -i
        return
    fi
    c_sources | xargs -0 clang-format --dry-run --Werror
}

# The program built with warnings as errors, then clang-tidy (.clang-tidy)
# over every source of src/ in that build's compile_commands.json.
lint_tidy() {
    ./scripts/deps.sh cmake g++ make esbuild xxd clang-tidy || return 1
    mkdir -p "$TIDY_BUILD"
    cmake -S . -B "$TIDY_BUILD" -DCMAKE_BUILD_TYPE=Debug -DHULLMON_TESTS=OFF -DHULLMON_WERROR=ON \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$TIDY_BUILD/configure.log" 2>&1 || {
        cat "$TIDY_BUILD/configure.log"
        return 1
    }
    cmake --build "$TIDY_BUILD" -j2 || return 1
    # run-clang-tidy takes a pattern of the files to check; the generated
    # page source in the build folder is not ours to tidy.
    run-clang-tidy -p "$TIDY_BUILD" -j2 -quiet "^$PWD/src/" >"$TIDY_BUILD/tidy.log" 2>&1
    local status=$?
    # Only the findings: its progress lines say nothing when all is well.
    grep -E -A3 'warning:|error:' "$TIDY_BUILD/tidy.log"
    return "$status"
}

# Every script through shellcheck, following the files they source.
lint_shell() {
    command -v shellcheck >/dev/null 2>&1 || ./scripts/deps.sh shellcheck || return 1
    shell_scripts | xargs -0 shellcheck -x
}

# The JavaScript of the page and of its tests and benchmark: what Prettier
# formats (.prettierrc.json at the root) and ESLint reads.
page_js() {
    printf '%s\n' src/page/*.js src/page/js/*.js tests/page/*.mjs tests/browser/*.mjs \
        tests/runtime/*.mjs bench/*.mjs
}

# The page's script: Prettier's layout over every file of page_js (applied
# with --fix, after ESLint's own fixes); ESLint over them; then tsc over the
# parts and the head's two theme scripts, with strictNullChecks
# (src/page/tsconfig.json). Prettier,
# ESLint and TypeScript are pinned in src/page/package-lock.json;
# tests/page/setup.sh installs them.
lint_page() {
    tests/page/setup.sh || return 1
    local bin=src/page/node_modules/.bin page_status=0
    local files
    mapfile -t files < <(page_js)
    if [ "$fix" = 1 ]; then
        "$bin/eslint" --fix -c src/page/eslint.config.js "${files[@]}" >/dev/null
        "$bin/prettier" --log-level warn --write "${files[@]}" || page_status=1
    else
        "$bin/prettier" --check "${files[@]}" || page_status=1
    fi
    "$bin/eslint" --max-warnings 0 -c src/page/eslint.config.js "${files[@]}" || page_status=1
    (cd src/page && node_modules/.bin/tsc -p tsconfig.json) || page_status=1
    return "$page_status"
}

failed=""
for section in lint_format lint_tidy lint_shell lint_page; do
    echo "== $section"
    "$section" || failed="$failed $section"
done
if [ -n "$failed" ]; then
    echo "lint failed:$failed"
    exit 1
fi
echo "lint passed"
