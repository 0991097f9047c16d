# shellcheck shell=sh
# The checks the package's tests share, sourced by packaging/deb_test.sh
# and packaging/systemd_test.sh: each check prints one "ok" or "FAIL"
# line and is counted, so the test ends with "N passed, N failed".
# Needs `build` (a folder of the test's own, for the texts a failed
# comparison shows) and `here` (the checkout, for the guide's blocks).
# shellcheck disable=SC2154 # both are the sourcing test's own

failed=0
fail() {
    printf 'FAIL %s\n' "$*"
    failed=$((failed + 1))
}
passed=0
pass() {
    printf 'ok   %s\n' "$*"
    passed=$((passed + 1))
}
# judge WHAT COMMAND...: passes when the command does.
judge() {
    what=$1
    shift
    if "$@" >/dev/null; then pass "$what"; else fail "$what"; fi
}
# same WHAT GOT WANT: whole texts compared.
same() {
    if [ "$2" = "$3" ]; then
        pass "$1"
    else
        printf '%s\n' "$3" >"$build/expected"
        printf '%s\n' "$2" >"$build/got"
        fail "$1 (- expected, + got)
$(diff -u "$build/expected" "$build/got" | tail -n +3)"
    fi
}
# need TOOL...: the test is skipped (77) where one is missing.
need() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "skipped: $tool is missing (tests/runtime/setup.sh installs it)"
            exit 77
        fi
    done
}
# block NAME: the shell block of docs/DEPLOY.md after <!-- NAME -->, as an
# administrator copies it.
block() {
    awk -v mark="<!-- $1 -->" '{ line = $0; sub(/^ +/, "", line) } line == mark { on = 1; next } on && line ~ /^```/ { if (in_block) exit; in_block = 1; next } in_block { print }' "$here/docs/DEPLOY.md"
}
