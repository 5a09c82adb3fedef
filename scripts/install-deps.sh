#!/usr/bin/env bash
# Installs the Debian packages a set-up needs: install-deps.sh GROUP...
# Groups: build (tool and tests), bench (benchmark against OpenCV), fuzz (clang's libFuzzer).
# As root the missing packages are installed; otherwise the script names them and fails.
set -euo pipefail

packages=()
for group in "$@"; do
  case "$group" in
    build) packages+=(g++ make cmake pkg-config libboost-dev libgtest-dev libspng-dev zlib1g-dev) ;;
    bench) packages+=(libopencv-dev hyperfine) ;;
    fuzz) packages+=(clang libclang-rt-dev) ;;
    *) echo "install-deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
