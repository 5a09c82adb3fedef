#!/usr/bin/env bash
# Installs the Debian packages a set-up needs: install-deps.sh GROUP...
# Groups: build (tool and tests), bench (benchmark against OpenCV), fuzz (clang's libFuzzer),
# clang (the clang++ build), aarch64 (the cross build and qemu-user to run it, with the arm64
# architecture added to dpkg), wasm (emscripten and Node for the WebAssembly core), js (npm for the
# package, unless Node came with it), chromium (headless Chromium and a font for the package's page tests),
# python (the Python module, built with meson-python and pybind11 for Debian's python3, and its
# tests), python-bench (SciPy and OpenCV's Python module for its benchmark), accuracy (FreeType,
# Cairo and the DejaVu and Liberation fonts for the real-render tables).
# As root the missing packages are installed; otherwise the script names them and fails.
set -euo pipefail

packages=()
for group in "$@"; do
  case "$group" in
    build) packages+=(g++ make cmake pkg-config libboost-dev libgtest-dev libspng-dev zlib1g-dev libdeflate-dev) ;;
    bench) packages+=(libopencv-dev hyperfine) ;;
    fuzz) packages+=(clang libclang-rt-dev) ;;
    clang) packages+=(clang) ;;
    # The test programs run on the multiarch loader and libraries, libstdc++6:arm64 among them.
    aarch64) packages+=(g++-aarch64-linux-gnu libspng-dev:arm64 zlib1g-dev:arm64 libgtest-dev:arm64
                        libstdc++6:arm64 qemu-user) ;;
    wasm) packages+=(make cmake emscripten binaryen nodejs) ;;
    # Node's own builds bring npm, and conflict with Debian's npm package.
    js) packages+=(nodejs); command -v npm >/dev/null || packages+=(npm) ;;
    chromium) packages+=(chromium fonts-dejavu-core) ;;
    python) packages+=(python3 python3-dev python3-venv python3-pip python3-numpy python3-pytest python3-mesonpy
                       meson ninja-build pybind11-dev) ;;
    python-bench) packages+=(python3-scipy python3-opencv) ;;
    accuracy) packages+=(pkg-config libfreetype-dev libcairo2-dev fonts-dejavu-core fonts-liberation) ;;
    *) echo "install-deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Packages of another architecture need it known to dpkg before the lists are fetched.
foreign=()
for p in "${missing[@]}"; do
  case "$p" in
    *:*) arch="${p##*:}"
         dpkg --print-foreign-architectures | grep -qx "$arch" || [[ " ${foreign[*]} " == *" $arch "* ]] || foreign+=("$arch") ;;
  esac
done

if [ "$(id -u)" -eq 0 ]; then
  for arch in "${foreign[@]}"; do dpkg --add-architecture "$arch"; done
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  for arch in "${foreign[@]}"; do echo "Add their architecture first with: sudo dpkg --add-architecture $arch" >&2; done
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
