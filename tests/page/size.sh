#!/bin/sh
# The page as the program serves it, head included, against its budget
# (docs/PERFORMANCE.md, "The page's size"); prints both pages' sizes.
# usage: tests/page/size.sh <hullmon program>
set -u
budget=65536
status=0
for query in '' 'embed=1'; do
    kind=$(env -i QUERY_STRING="$query" "$1" | head -n 1)
    if [ "$kind" != "$(printf 'Content-Type: text/html; charset=utf-8\r')" ]; then
        echo "QUERY_STRING=$query did not give the page: $kind"
        status=1
        continue
    fi
    size=$(env -i QUERY_STRING="$query" "$1" | wc -c)
    echo "page, QUERY_STRING=$query: $size bytes (budget $budget)"
    if [ "$size" -ge "$budget" ]; then
        echo "the page is over its budget"
        status=1
    fi
done
exit "$status"
