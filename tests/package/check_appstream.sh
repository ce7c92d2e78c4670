#!/usr/bin/env bash
# The installed AppStream metainfo is valid on its own and together with the
# desktop entry it launches. Infos fail too (a missing content rating is one);
# pedantic notes do not.
#
#   check_appstream.sh SCRATCH APP_ID
set -euo pipefail
root="$1/root"
id="$2"
fail=0
for check in "validate --no-net $root/usr/share/metainfo/$id.metainfo.xml" "validate-tree --no-net $root"; do
  status=0
  report=$(appstreamcli $check 2>&1) || status=$?
  echo "appstreamcli $check:"
  echo "$report"
  if ((status != 0)) || grep -qE '^[[:space:]]*[EWI]: ' <<<"$report"; then
    echo "FAIL: appstreamcli $check" >&2
    fail=1
  fi
done
exit "$fail"
