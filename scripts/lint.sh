#!/bin/bash
# `make lint`: the checks that hold the code, each a section below. Every
# section runs, even after one has failed, so that one run shows every
# finding; the script fails when any section failed.
#
# usage: scripts/lint.sh [--fix]
#   --fix  formats the C and C++ sources in place instead of checking them
#
# The tools come from Debian (the Makefile's lint target installs them
# through scripts/deps.sh). LINT_BUILD is the folder of the build the
# static analysis reads (build-lint by default).
# shellcheck disable=SC2317 # the sections are called by name, from the loop at the end
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
LINT_BUILD=${LINT_BUILD:-build-lint}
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
    if [ "$fix" = 1 ]; then
        c_sources | xargs -0 clang-format -i
        return
    fi
    c_sources | xargs -0 clang-format --dry-run --Werror
}

# The program built with warnings as errors, then clang-tidy (.clang-tidy)
# over every source of src/ in that build's compile_commands.json.
lint_tidy() {
    mkdir -p "$LINT_BUILD"
    cmake -S . -B "$LINT_BUILD" -DCMAKE_BUILD_TYPE=Debug -DHULLMON_TESTS=OFF -DHULLMON_WERROR=ON \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$LINT_BUILD/configure.log" 2>&1 || {
        cat "$LINT_BUILD/configure.log"
        return 1
    }
    cmake --build "$LINT_BUILD" -j2 || return 1
    # run-clang-tidy takes a pattern of the files to check; the generated
    # page source in the build folder is not ours to tidy.
    run-clang-tidy -p "$LINT_BUILD" -j2 -quiet "^$PWD/src/" >"$LINT_BUILD/tidy.log" 2>&1
    local status=$?
    # Only the findings: its progress lines say nothing when all is well.
    grep -E -A3 'warning:|error:' "$LINT_BUILD/tidy.log"
    return "$status"
}

# Every script through shellcheck, following the files they source.
lint_shell() {
    shell_scripts | xargs -0 shellcheck -x
}

status=0
for section in lint_format lint_tidy lint_shell; do
    echo "== $section"
    if "$section"; then
        echo "== $section: ok"
    else
        echo "== $section: FAILED"
        status=1
    fi
done
exit "$status"
