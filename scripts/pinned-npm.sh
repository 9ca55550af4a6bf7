# unpack_pinned_npm TOOL PACKAGE VERSION SHA256 FOLDER: the npm package's archive,
# fetched with npm and unpacked into FOLDER once, only when it matches the digest (so
# nothing in it runs otherwise). TOOL names the caller in its messages. Sourced by the
# scripts that bring prebuilt tools from npm.
unpack_pinned_npm() {
  local tool=$1 package=$2 version=$3 sha256=$4 folder=$5
  local work archive
  work=$(mktemp -d)
  echo "$tool: fetching $package@$version from the npm registry" >&2
  (cd "$work" && npm pack --silent "$package@$version" >/dev/null)
  # npm names a scoped package's archive without the "@" and with "-" for "/".
  archive="$work/$(echo "${package#@}" | tr / -)-$version.tgz"
  if ! echo "$sha256  $archive" | sha256sum -c --status; then
    echo "$tool: $(basename "$archive") does not match its digest; not unpacked" >&2
    rm -rf "$work"
    return 1
  fi
  mkdir -p "$folder"
  tar -xzf "$archive" -C "$folder"
  rm -rf "$work"
}
