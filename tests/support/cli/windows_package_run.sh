#!/usr/bin/env bash
# The Windows package as a player gets it (the Windows build's test
# WindowsPackage.*): dist/Vessane-win64.zip is written, unzipped into an empty
# folder, the road's Data folder is put beside Vessane.exe, and Vessane.exe
# plays 300 frames under wine. It must end with exit 0 and wine must report
# no DLL missing (a missing DLL is otherwise only exit code 53).
#   windows_package_run.sh SOURCE_DIR BUILD_DIR DEPENDENCY_DIR
set -u
root=$1 build=$2 prefix=$3
"$root/tools/package-windows" "$prefix" || exit 1
dir=$(mktemp -d "$build/package-run.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
unzip -q "$root/dist/Vessane-win64.zip" -d "$dir" || exit 1
echo "unzipped: $(cd "$dir/Vessane" && ls | tr '\n' ' ')"
WINEDEBUG=-all wine "$build/tests/make_road_folder.exe" "$dir/Vessane" >"$dir/road.log" 2>&1 || { cat "$dir/road.log"; exit 1; }
cd "$dir/Vessane" || exit 1
WINEDEBUG=fixme-all,err+module SDL_VIDEODRIVER=windows SDL_AUDIODRIVER=dummy VSN_FAST=1 VSN_MUTE=1 \
  wine Vessane.exe Data 300 >"$dir/out.log" 2>"$dir/err.log"
code=$?
echo "Vessane.exe Data 300: exit $code"
tail -n 5 "$dir/out.log"
if grep -E "err:module|import_dll|not found" "$dir/err.log"; then
  echo "a DLL is missing"
  exit 1
fi
[ $code -eq 0 ] || { tail -n 20 "$dir/err.log"; exit 1; }
grep -q "^frame" "$dir/out.log" || { echo "no status line: the game did not run"; exit 1; }
exit 0
