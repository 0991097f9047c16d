#!/bin/sh
# The page as the program serves it, head included, against its budget
# (docs/PERFORMANCE.md, "The page's size"); prints both pages' sizes. The
# page carries no comment of its sources: no whole-line comment of
# src/page/ (30 characters or more, so that it stands for prose, not code)
# appears in it.
# usage: tests/page/size.sh <hullmon program> <src/page folder>
set -u
budget=65536
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$2" -path "$2/node_modules" -prune -o \( -name '*.js' -o -name '*.css' \) -exec \
    sed -n 's/^[[:space:]]*\(\/\/\|\/\*\*\?\|\*\)[[:space:]]*\(.\{30,\}\)$/\2/p' {} + >"$work/comments"
for query in '' 'embed=1'; do
    env -i QUERY_STRING="$query" "$1" >"$work/page"
    kind=$(head -n 1 "$work/page")
    if [ "$kind" != "$(printf 'Content-Type: text/html; charset=utf-8\r')" ]; then
        echo "QUERY_STRING=$query did not give the page: $kind"
        status=1
        continue
    fi
    size=$(wc -c <"$work/page")
    echo "page, QUERY_STRING=$query: $size bytes (budget $budget), $(gzip -9c "$work/page" | wc -c) gzipped"
    if [ "$size" -ge "$budget" ]; then
        echo "the page is over its budget"
        status=1
    fi
    if grep -F -f "$work/comments" "$work/page" >"$work/found"; then
        echo "the page carries comments of its sources, such as:"
        grep -o -F -f "$work/comments" "$work/page" | head -n 3
        status=1
    fi
done
echo "$(wc -l <"$work/comments") comment lines of the sources looked for"
exit "$status"
