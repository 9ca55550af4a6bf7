#!/usr/bin/env bash
# sentry-cli, as the npm package @sentry/cli-linux-x64 ships it prebuilt, unpacked once
# into a folder beside the build. Prints the program's path. The archive is checked
# against the digest below before anything in it runs. The tests use only its offline
# `debug-files check`: what a collector finds in a file, without sending anything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/pinned-npm.sh"
version=3.8.3
sha256=8465c013b9b1ea1208b8ed276e009030929740bdb0db4a9a19fa367617196c2c
tools_dir=${SENTRY_CLI_DIR:-$root/.tools/sentry-cli-$version}
program="$tools_dir/package/bin/sentry-cli"

if [[ ! -x "$program" ]]; then
  unpack_pinned_npm sentry-cli @sentry/cli-linux-x64 "$version" "$sha256" "$tools_dir"
fi
echo "$program"
