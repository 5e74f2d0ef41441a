#!/bin/sh
# Plays a crontab helper script: appends its name and each argument it was given,
# one per line, then "--", to the file named by CRONTAB_DOUBLE_LOG (nowhere when unset),
# and exits with the status in CRONTAB_DOUBLE_STATUS (0 when unset).
{
  basename "$0"
  for argument in "$@"; do printf '%s\n' "$argument"; done
  echo --
} >> "${CRONTAB_DOUBLE_LOG:-/dev/null}"
[ "${CRONTAB_DOUBLE_STATUS:-0}" = 0 ] || echo "crontab: cannot write the table" >&2
exit "${CRONTAB_DOUBLE_STATUS:-0}"
