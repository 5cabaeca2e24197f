#!/usr/bin/env bash
# Screenshots of the preview dialog under Xvfb, one per kind of file, for a
# person to look at: a JPEG, a PNG, a text file, a PDF on page 2 at 150%, a
# docx whose XML is stored, a pptx, a video and the generic message.
#
#   tests/preview/shoot_previews.sh [BUILD_DIR]      (default build)
#
# Needs the build's preview_show and the carving samples; writes PNGs into
# BUILD_DIR/screenshots/preview/.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
SHOW="$BUILD/preview_show"
SAMPLES="$BUILD/fixtures/samples"
OUT="$BUILD/screenshots/preview"
tests/fixtures/make_samples.sh "$SAMPLES"
mkdir -p "$OUT"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

qpdf --empty --pages "$SAMPLES/plain.pdf" "$SAMPLES/linearized.pdf" -- "$WORK/two pages.pdf"
python3 - "$WORK" <<'PY'
import sys, zipfile, os
work = sys.argv[1]
def zip_with(path, entries):
    with zipfile.ZipFile(path, 'w') as z:
        for name, data, method in entries:
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data, compress_type=method)
S, D = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
paragraphs = [
    'Quarterly Report 2023',
    'Revenue grew by 12 % over the year, driven by the new storage line.',
    'Costs stayed flat; the team & its tools are unchanged.',
]
body = ''.join('<w:p><w:r><w:t xml:space="preserve">%s</w:t></w:r></w:p>' % p.replace('&', '&amp;') for p in paragraphs)
zip_with(os.path.join(work, 'Quarterly Report 2023.docx'), [
    ('[Content_Types].xml', b'<Types/>', S),
    ('word/document.xml', ('<?xml version="1.0"?><w:document><w:body>%s</w:body></w:document>' % body).encode(), S)])
def slide(texts):
    return ('<p:sld><p:cSld><p:spTree>%s</p:spTree></p:cSld></p:sld>'
            % ''.join('<a:p><a:r><a:t>%s</a:t></a:r></a:p>' % t for t in texts)).encode()
zip_with(os.path.join(work, 'Team Meeting.pptx'), [
    ('[Content_Types].xml', b'<Types/>', D),
    ('ppt/slides/slide1.xml', slide(['Team Meeting', 'Agenda for Monday']), D),
    ('ppt/slides/slide2.xml', slide(['Results', 'Deep scan found 13 files &lt; 1 minute']), D),
    ('ppt/slides/slide3.xml', slide(['Next steps', 'Restore to a second drive']), D)])
with open(os.path.join(work, 'install.log'), 'w') as f:
    for i in range(60):
        f.write('2026-12-14 21:%02d:%02d [Setup] step %d of 60: copying files to C:\\Program Files\\Sample\\\n' % (i // 60, i % 60, i + 1))
PY
cp "$SAMPLES/photo.jpg" "$WORK/Holiday Photo.jpg"
cp "$SAMPLES/picture.png" "$WORK/Screenshot.png"
cp "$SAMPLES/clip.mp4" "$WORK/clip one.mp4"
cp "$SAMPLES/sheet.xlsx" "$WORK/Budget.xlsx"

shoot() { # name wait-seconds file [preview_show options]
  local name=$1 wait=$2 file=$3
  shift 3
  xvfb-run -a -s '-screen 0 1600x1000x24' bash -c '
    "$1" "$2" --close-after "$(($3 + 2))" "${@:5}" & pid=$!
    sleep "$3"
    import -window root "$4"
    wait "$pid"' _ "$SHOW" "$file" "$wait" "$OUT/$name.png" "$@"
  echo "$OUT/$name.png"
}

shoot jpeg 2 "$WORK/Holiday Photo.jpg"
shoot png 2 "$WORK/Screenshot.png"
shoot text 2 "$WORK/install.log"
shoot pdf_page2_150 2 "$WORK/two pages.pdf" --page 2 --zoom 150%
shoot docx_stored 2 "$WORK/Quarterly Report 2023.docx"
shoot pptx 2 "$WORK/Team Meeting.pptx"
shoot video 4 "$WORK/clip one.mp4"
shoot generic 2 "$WORK/Budget.xlsx"
