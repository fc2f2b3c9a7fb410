# Sourced by the whole-process benchmarks: builds moxnews and hostfile in
# $build when missing, and lays out the demo board in $run (the host's files
# from demo/host, the demo bulletin with no fade delay, so that what remains
# is the door's own work). Needs $build and $run; leaves $root set.
root=$(pwd)
if [ ! -x "$build/moxnews" ] || [ ! -x "$build/hostfile" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j 8 --target moxnews hostfile >/dev/null
fi
rm -rf "$run"
mkdir -p "$run/RA/TEXT" "$run/news"
"$build/hostfile" make demo/host/host.txt "$run/RA" >/dev/null
[ -f "$run/RA/EXITINFO.BBS" ] && mv "$run/RA/EXITINFO.BBS" "$run/"
cp demo/news/moxnews.ans "$run/news/"
# The same bulletin with no fade delay (the third header line).
awk 'NR == 3 { printf "0\r\n"; next } { print }' demo/news/moxnews.txt >"$run/news/moxnews.txt"
