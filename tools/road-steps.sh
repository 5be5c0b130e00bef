#!/usr/bin/env bash
# The drive road's steps, run by hvxstart on the workstation it brought up (HVX_ROOT,
# HVX_SYSTEM) with the tools in HVX_BIN and the sample folder's file in HVX_WORK.
# Exit codes: 0 every step worked, 1 a step failed.
set -uo pipefail
step() { printf 'run: %s\n' "$*"; }
fail() {
  printf 'run: %s\n' "$1" >&2
  "$HVX_BIN/hvxnet" use X: /delete >/dev/null 2>&1
  exit 1
}
remote="\\\\$HVX_SYSTEM\\sample"
step "mapping drive X: to $remote"
"$HVX_BIN/hvxnet" use X: "$remote" || fail "the drive could not be mapped"
step "listing X:\\"
"$HVX_BIN/hvxcmd" dir 'X:\' || fail "the drive could not be listed"
step "copying a file of 1000000 bytes onto the drive and back"
"$HVX_BIN/hvxcmd" copy "$HVX_WORK/local.bin" 'X:\copied.bin' || fail "the copy onto the drive failed"
"$HVX_BIN/hvxcmd" copy 'X:\copied.bin' "$HVX_WORK/back.bin" || fail "the copy back failed"
cmp -s "$HVX_WORK/local.bin" "$HVX_WORK/back.bin" || fail "the file that came back differs from the one sent"
step "the file came back unchanged; the mappings:"
"$HVX_BIN/hvxnet" use || fail "the mappings could not be listed"
step "removing the mapping"
"$HVX_BIN/hvxnet" use X: /delete || fail "the mapping could not be removed"
