#!/usr/bin/env bash
# Prints the number of parallel build jobs for ./play and ./test: $POMARIA_JOBS when it is set
# (a whole number from 1 up), else the number of processors.
set -euo pipefail
if [ -n "${POMARIA_JOBS:-}" ]; then
  if ! [[ "$POMARIA_JOBS" =~ ^[1-9][0-9]*$ ]]; then
    echo "POMARIA_JOBS wants a whole number of build jobs from 1 up, not \"$POMARIA_JOBS\"" >&2
    exit 2
  fi
  echo "$POMARIA_JOBS"
else
  nproc
fi
