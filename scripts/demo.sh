#!/usr/bin/env bash
# The main job: build the library and the reference host, then a bearing, the
# beam heading to a call sign and a look-up on the sample index through
# zarv-host, and the beam map to print (build/linux/beam-map.svg).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh cmake ninja-build g++ gcc libgtest-dev python3
cmake --preset linux >/dev/null
cmake --build --preset linux >/dev/null
# The tree's own data answers: a user data folder of the demo's own (an
# update a user installed is not shown), where the note on an old country
# file counts as given today.
ZARV_DATA_DIR=$(mktemp -d)
export ZARV_DATA_DIR
trap 'rm -rf "$ZARV_DATA_DIR"' EXIT
date +%s > "$ZARV_DATA_DIR/age-noted"
show() {
    echo "\$ zarv-host $*"
    build/linux/bin/zarv-host "$@"
    echo
}
show bearing 52.52 13.405 48.8566 2.3522
show beam DL1ABC --from JO62QM
show lookup QF2RS --count --from 52.52,13.405
show map --from JO62QM --call DL1ABC --out build/linux/beam-map.svg
