#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the programs need.
# Idempotent and quick when everything is present: apt-get runs only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-translations-l10n
  libgl-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  zlib1g-dev libturbojpeg0-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev libtinyobjloader-dev nlohmann-json3-dev
  xvfb xauth
  shared-mime-info desktop-file-utils xdg-utils libfile-mimeinfo-perl libglib2.0-bin
  help2man bash-completion dpkg-dev file lintian appstream man-db gtk-update-icon-cache hicolor-icon-theme
  qt6-wayland weston
  libassimp-dev nlohmann-json3-dev nodejs
)
# npm comes with Debian's own package, or already with another build of Node.js (which conflicts with it).
if ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi
# Fuzzing and sanitizers use clang's runtime, clang-tidy and clang-format check the sources; only wanted where
# asked for.
if [ "${WITH_FUZZ:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev clang-tidy-16 clang-format-16)
fi
# bench/compare-f3d.sh sets vorlan-model render against f3d; only wanted where asked for.
if [ "${WITH_F3D:-0}" = 1 ]; then
  packages+=(f3d time)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Khronos glTF-Validator for the export tests, at the version pinned in tools/gltf-validator, in that folder.
validator="$(cd "$(dirname "$0")/.." && pwd)/tools/gltf-validator"
if [ ! -f "$validator/node_modules/gltf-validator/package.json" ]; then
  echo "setup: installing the glTF-Validator into $validator"
  (cd "$validator" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
