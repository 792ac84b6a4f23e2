#!/bin/sh
# run_if_built.sh PROGRAM... -- COMMAND [ARGS...]: runs COMMAND when every PROGRAM has been built,
# and otherwise exits with 77, which the tests registered by ruvo_program_test report as skipped.
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  if [ ! -x "$1" ]; then
    echo "skipped: $1 is not built"
    exit 77
  fi
  shift
done
shift
exec "$@"
