# Sourced by the ratio scripts. release_tree DIR TARGET...: sets $build to DIR, or when DIR is
# empty to a Release tree in build-bench configured here, and builds the targets in it.
release_tree() {
  build=$1
  shift
  if [ -z "$build" ]; then
    build=$root/build-bench
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  ninja -C "$build" "$@" >/dev/null || { echo "cannot build $* in $build" >&2; exit 1; }
}
