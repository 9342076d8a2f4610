#!/usr/bin/env bash
# install_and_consume.sh BUILD_DIR CONSUMER_SRC [CXXFLAGS]
set -euo pipefail
build=$1 src=$2 flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null

# Internal headers stay out of the install, and every installed header
# compiles without them.
if find "$work/prefix/include" -path '*/internal*' | grep -q .; then
  echo "internal headers were installed" >&2
  exit 1
fi
(cd "$work/prefix/include/QRL" && find . -name '*.h' | sort | sed 's|^\./|#include <|; s|$|>|') \
  > "$work/all_headers.cpp"
g++ -std=c++17 -fsyntax-only -Wall -Wextra -Werror $flags -I"$work/prefix/include/QRL" \
  "$work/all_headers.cpp"

cmake -S "$src" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib" "$work/consumer/consumer"

export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
pcflags=$(pkg-config --cflags --libs QRLFunctionalityCore)
# shellcheck disable=SC2086
g++ $flags "$src/main.cpp" -o "$work/consumer-pc" $pcflags
LD_LIBRARY_PATH="$work/prefix/lib" "$work/consumer-pc"
echo "install and consume: ok"
