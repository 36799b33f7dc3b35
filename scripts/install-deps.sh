#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# As root it runs apt-get; otherwise it prints the apt-get line and stops.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  # A fast linker: the test programs are many and large.
  mold
  libsdl2-dev
  libepoxy-dev libgl-dev libegl-dev libgl1-mesa-dri
  libjpeg62-turbo-dev
  libvorbis-dev libogg-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgtk-3-dev
  libfreetype-dev fonts-dejavu-core
  # The archive packer's suffix sort.
  libdivsufsort-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  # The dialog tests type into the programs' windows as a person would (XTest).
  libxtst-dev
  clang
  locales
  # An independent LightWave reader: the writers' tests check what they write
  # with it, and the large-object benchmark measures against it.
  assimp-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# The tests read and write numbers under a German locale.
need_locale=0
locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || need_locale=1

if [ ${#missing[@]} -eq 0 ] && [ $need_locale -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "The German locale is missing (the tests use it). Generate it with:" >&2
  echo "  sudo sed -i 's/^# *de_DE.UTF-8/de_DE.UTF-8/' /etc/locale.gen && sudo locale-gen" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ $need_locale -eq 1 ]; then
  sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
