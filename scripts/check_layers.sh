#!/usr/bin/env bash
# Fails when a file under src/ or apps/ includes a folder its layer may not depend on, or when a
# tracked C++ file differs from .clang-format. Runs in a second or two, before any build.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders each folder may include, besides the standard library and its outside packages.
# Lower layers never name a higher one: platform <- services <- control <- its subsystems
# (navigation, acquisition -> chart) <- the Qt host <- the apps; the stores sit on platform alone.
declare -A allowed
while read -r folder deps; do
  allowed[$folder]=$deps
done <<'TABLE'
src/platform        platform
src/services        platform services
src/control         platform services control
src/chart           platform services control chart
src/navigation      platform services control navigation
src/acquisition     platform services control chart acquisition
src/shiftstore      platform shiftstore
src/pgstore         platform shiftstore pgstore
src/qt              platform services control chart navigation acquisition shiftstore pgstore qt
apps/trendhost      platform services control shiftstore pgstore qt
apps/trendpanel     platform services shiftstore pgstore qt
apps/trendrecorder  platform shiftstore pgstore collector
apps/trendrecorder/collector  platform shiftstore pgstore
TABLE

failed=0
while IFS= read -r file; do
  folder=$(dirname "$file")
  if [[ -z ${allowed[$folder]+set} ]]; then
    echo "$file: folder $folder has no entry in scripts/check_layers.sh"
    failed=1
    continue
  fi
  while IFS=: read -r line target; do
    [[ " ${allowed[$folder]} " == *" $target "* ]] && continue
    echo "$file:$line: includes $target/, against the direction of $folder"
    failed=1
  done < <(grep -no '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]*/' "$file" | sed 's/:.*"/:/; s|/$||')
done < <(git ls-files 'src/*.cpp' 'src/*.h' 'apps/*.cpp' 'apps/*.h')

if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror; then
  echo "files above differ from .clang-format: run clang-format -i on them"
  failed=1
fi

if ((failed)); then
  echo "layer check failed"
  exit 1
fi
echo "layers and formatting ok"
