#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing.
# Nothing is fetched when all of them are there already.
set -euo pipefail
missing=()
for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
    exit 0
fi
echo "installing: ${missing[*]}"
if [[ $(id -u) != 0 ]]; then
    echo "need root to install ${missing[*]}; run as root or install them first" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
