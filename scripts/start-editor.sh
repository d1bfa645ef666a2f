#!/usr/bin/env bash
# Set-up, build, register the transfer control, start the editor.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)"
if [ -x "$top/build/transfer_control/component/lodrixreg" ]; then
  "$top/build/transfer_control/component/lodrixreg" "$top/build/transfer_control/component/libLodrix.so"
fi
exec "$top/build/editor/ui/TarvoUI" "$@"
