#!/bin/sh
# Runs hvxcoredemo against a separate hvxhost process whose fault script drops the line once,
# then checks the host's request log: every working-directory handle the last conversation
# made was deleted again.
#   run_demo.sh HVXHOST HVXCOREDEMO WORKDIR DROP_AT
host=$1 demo=$2 work=$3 drop=$4
rm -rf "$work" && mkdir -p "$work/served" "$work/root" || exit 2
printf 'ALICE SECRET1\n' >"$work/users"
printf 'drop %s\n' "$drop" >"$work/faults"
"$host" --root "$work/served" --port 0 --users "$work/users" --faults "$work/faults" --log "$work/host.log" \
  >"$work/port" 2>"$work/host.err" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
tries=0
while [ ! -s "$work/port" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ]; then echo "hvxhost did not start: $(cat "$work/host.err")"; exit 1; fi
  sleep 0.1
done
HVX_ROOT="$work/root" "$demo" --port "$(head -n 1 "$work/port")" || exit 1
grep -q "fault #$drop: line dropped" "$work/host.log" || { echo "the line was never dropped"; exit 1; }
# The last conversation starts with its Exsat; count its handles made and deleted.
awk '/ Exsat/ { made = 0; gone = 0 } / CreateWDH / { made++ } / DeleteWDH / { gone++ }
     END { printf "last conversation: %d working-directory handles made, %d deleted\n", made, gone; exit made != gone }' \
  "$work/host.log"
