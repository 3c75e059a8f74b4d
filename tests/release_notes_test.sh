#!/usr/bin/env bash
# The newest entry of the Debian changelog and of the AppStream releases is the release
# this build makes, and the two give it the same day.
set -u
version=${1:?usage: release_notes_test.sh VERSION CHANGELOG METAINFO}
changelog=${2:?}
metainfo=${3:?}

newest_release=$(grep -m 1 -o '<release [^>]*>' "$metainfo")
attribute() { sed -n "s/.* $1=\"\\([^\"]*\\)\".*/\\1/p" <<<"$newest_release"; }
stamp=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)

failed=0
while IFS='|' read -r what got want; do
  if [ -n "$got" ] && [ "$got" = "$want" ]; then
    echo "ok: $what ($got)"
  else
    echo "FAIL: $what: '$got', expected '$want'"
    failed=$((failed + 1))
  fi
done <<EOF_TABLE
changelog's newest version|$(dpkg-parsechangelog -l "$changelog" -S Version)|$version
AppStream's newest release|$(attribute version)|$version
AppStream's release day is the changelog's|$(attribute date)|$(date -u -d "@$stamp" +%F)
EOF_TABLE
[ "$failed" -eq 0 ]
