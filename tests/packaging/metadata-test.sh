#!/usr/bin/env bash
# The desktop entry, AppStream metainfo, manual pages and user guides as they are installed.
#   tests/packaging/metadata-test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$1" build="$2"
status=0
fail() { echo "FAILED: $*" >&2; status=1; }

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$src/data/org.pagora.Pagora.desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate is not installed; not checked"
fi
grep -qx 'MimeType=image/tiff;' "$src/data/org.pagora.Pagora.desktop" || fail "the desktop entry does not open TIFF files"
grep -qx 'Exec=pagora %f' "$src/data/org.pagora.Pagora.desktop" || fail "the desktop entry does not open one file"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$build/data/org.pagora.Pagora.metainfo.xml" || fail "appstreamcli validate"
else
  echo "appstreamcli is not installed; not checked"
fi
for page in pagora pagora-batch pagora-relay; do
  out="$(zcat "$build/data/man/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)"
  [ -z "$out" ] || fail "groff warns on $page.1: $out"
  zcat "$build/data/man/$page.1.gz" | grep -q '@PROJECT_VERSION@' && fail "$page.1 has no version"
done
for guide in UserGuide UserGuideSa; do
  pdf="$build/share/pagora/$guide.PDF"
  pages="$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')"
  [ "${pages:-0}" -ge 1 ] || fail "$pdf is not a PDF with pages"
  pdftotext "$pdf" - | grep -q "Pagora User Guide" || fail "$pdf does not carry the guide's text"
done
exit $status
