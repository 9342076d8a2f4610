# Sourced by the scripts: qrl_configure DIR [CMAKE_ARGUMENTS...] configures
# the Ninja tree DIR from the root with warnings as errors (the project's
# own builds keep to them; QRL_WERROR is off for other builds). A tree
# already configured is configured again only for new arguments, or when
# it was configured without warnings as errors.
qrl_configure() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DQRL_WERROR=ON "$@"
  elif [ $# -gt 0 ] || ! grep -qx 'QRL_WERROR:BOOL=ON' "$dir/CMakeCache.txt"; then
    cmake "$dir" -DQRL_WERROR=ON "$@" >/dev/null
  fi
}
