#!/usr/bin/env bash
# The machine lines of the figures table, as "key: value": bench/machine.sh RUNS [LOAD]
# LOAD: /proc/loadavg's three averages as read at the start of the run, before the run's
# own build loaded the machine (read now when not given).
set -euo pipefail
load=${2:-$(cut -d ' ' -f 1-3 /proc/loadavg)}
cpu=$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -n 1)
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "cores: $(nproc)"
echo "cpu: ${cpu:-unknown}"
echo "load: $load"
echo "wine: $(wine --version 2>/dev/null || echo 'not found')"
echo "system: $(uname -sr)"
echo "runs: $1"
