#!/usr/bin/env bash
# Installs what is missing, builds the reader and starts it. Arguments go to the reader
# (for example: scripts/run.sh --root ~/tarnel-test).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
exec build/src/app/tarnel-rss "$@"
