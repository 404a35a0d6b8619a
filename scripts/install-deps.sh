#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing.
# Nothing is fetched when all of them are there already. A package named with
# an architecture (wine32:i386) gets that architecture added first. When
# another program is using apt or dpkg (an unattended upgrade, another
# install), this waits for it, up to ten minutes, instead of failing.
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
for package in "${missing[@]}"; do
    if [[ $package == *:* ]]; then
        architecture=${package##*:}
        if [[ $architecture != "$(dpkg --print-architecture)" ]] &&
           ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
            dpkg --add-architecture "$architecture"
        fi
    fi
done
# dpkg's locks: apt waits for them when told how long.
wait_for_locks=(-o DPkg::Lock::Timeout=600)
# The package lists' lock has no such setting: try again while another
# program holds it.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for ((waited = 0; ; waited += 10)); do
    if apt-get update -qq "${wait_for_locks[@]}" 2>"$errors"; then
        cat "$errors" >&2
        break
    fi
    if ! grep -q "Could not get lock" "$errors" || ((waited >= 600)); then
        cat "$errors" >&2
        exit 1
    fi
    echo "waiting for the package lists, which another program is updating" >&2
    sleep 10
done
apt-get install -y -qq --no-install-recommends "${wait_for_locks[@]}" "${missing[@]}"
