#!/bin/bash
# Writes a small seed corpus for fuzz_url into the directory $1.
set -euo pipefail
dir=${1:?usage: url.seeds.sh DIR}
mkdir -p "$dir"
printf 'http://example.org/index.html' >"$dir/plain"
printf 'https://ann:secret@example.org:8443/a?b=c@d' >"$dir/full"
printf 'HTTPS://host' >"$dir/caps"
printf 'ann@host/p' >"$dir/user-no-scheme"
printf 'http://host/a:b/c' >"$dir/colon-in-path"
printf 'abcdefghijklmnopqrstuvwxyz://host/' >"$dir/late-scheme"
head -c 1200 /dev/zero | tr '\0' 'p' | sed 's|^|http://h/|' >"$dir/long-path"
