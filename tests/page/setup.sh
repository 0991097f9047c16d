#!/bin/bash
# Installs what the page's checks need, only what is missing: Node.js with
# npm (Debian's), and TypeScript, ESLint and Prettier as pinned in
# src/page/package-lock.json, into src/page/node_modules. The unit tests of
# the pure parts need Node.js alone; make lint needs the three tools.
set -e
cd "$(dirname "$0")/../.."
command -v node >/dev/null 2>&1 || ./scripts/deps.sh nodejs
command -v npm >/dev/null 2>&1 || ./scripts/deps.sh npm
cd src/page
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund
fi
