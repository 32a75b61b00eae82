#!/usr/bin/env bash
# Installs the bridge's Node packages from its lockfile, again only when the lockfile changed.
set -euo pipefail
cd "$(dirname "$0")"
command -v node >/dev/null || { echo "opcua-bridge: node is missing; scripts/setup.sh installs it" >&2; exit 1; }
major="$(node -p 'process.versions.node.split(".")[0]')"
if [ "$major" -lt 20 ] || [ "$major" -gt 22 ]; then
  # node-opcua 2.182 and its certificate library need Node 20 to 22.
  echo "opcua-bridge: Node $(node --version) found, the bridge needs 20 to 22: the OPC UA bridge and its tests are left out" >&2
  exit 0
fi
stamp=node_modules/.lockfile.sha256
want="$(sha256sum package-lock.json | cut -d' ' -f1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -d node_modules/node-opcua ]; then
  exit 0
fi
echo "opcua-bridge: npm ci"
npm ci --no-audit --no-fund --loglevel=error
echo "$want" >"$stamp"
