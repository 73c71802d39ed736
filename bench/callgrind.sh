# Host instructions counted by callgrind: unlike a time, the count holds
# still on a busy machine, so one run of each build gives a ratio. Sourced
# by the benchmark scripts.

# callgrind_run [CALLGRIND OPTION...] -- COMMAND [ARG...]: runs COMMAND
# under callgrind and prints what it wrote on both streams together with
# valgrind's own lines, the count among them (see callgrind_total).
callgrind_run() {
  local opts=()
  while [[ $# -gt 0 && $1 != -- ]]; do
    opts+=("$1")
    shift
  done
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "${opts[@]}" "$@" 2>&1
}

# callgrind_total LOG: the host instructions a callgrind_run's log counted,
# or nothing when the run did not get that far.
callgrind_total() {
  printf '%s\n' "$1" | sed -nE 's/^==[0-9]+== Collected : ([0-9]+).*/\1/p'
}
