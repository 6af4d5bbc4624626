#!/usr/bin/env python3
"""How the recognised text layer reads in other programs, and what it costs.

    bench/ocr/layer_agreement.py BUILD [--pdf FILE] [--page N]

Scans, each a one-image PDF of a grey JPEG:
  fixture-en   English lines drawn at 200 dpi (a hyphenated word, an option
               beginning with "-", a two-word phrase), as the tests draw them
  fixture-ja   Japanese lines drawn at 200 dpi
  manual       page N (default 5) of FILE (default the libtasn1 manual) as a
               300 dpi grey scan
  manual-2deg  the same scan turned 2 degrees, recognised with --deskew
Each is recognised by BUILD/velno-doc ocr. The words of `pdftotext` of the
result are compared with Tesseract's own text output for the image the job
recognised (the scan rendered at 200 dpi in grey, as the job renders it) and,
for the manual, for the 300 dpi scan itself: the share of Tesseract's words
found in the same order (Japanese: characters, blanks left out). The words
MuPDF reads (`mutool draw -F txt`) and PDF.js reads (the text content of the
pinned pdfjs-dist under node_modules, each item's text and its line ends, as
the viewer's search reads them) are compared too, with the 200 dpi text. Sizes
are the scan's and the result's; `pdffonts` tells whether the font is a subset.
"""
import argparse
import difflib
import os
import re
import subprocess
import sys
import tempfile
import time

LATIN = '/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf'
GOTHIC = '/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf'
FIXTURE_EN = [('Colour profiles for blending', 20, 72, 92),
              ('The special tag names a well-known profile source.', 12, 72, 132),
              ('Use -sBlendColorProfile to choose the blending space.', 12, 72, 152),
              ('Each page keeps its own output intent and its text.', 12, 72, 172)]
FIXTURE_JA = [('東京都千代田区丸の内一丁目', 16, 72, 92), ('日本語の文書です', 16, 72, 122),
              ('請求書番号と金額', 16, 72, 152)]


def run(*args, env=None):
    return subprocess.run(args, check=True, capture_output=True, env=env).stdout


def image_pdf(jpeg, path, width_pt, height_pt):
    data = open(jpeg, 'rb').read()
    w, h = map(int, run('identify', '-format', '%w %h', jpeg).split())
    content = f'q {width_pt} 0 0 {height_pt} 0 0 cm /Im Do Q'.encode()
    objects = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
               f'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width_pt} {height_pt}] '
               '/Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>'.encode(),
               b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream',
               (f'<< /Type /XObject /Subtype /Image /Width {w} /Height {h} /ColorSpace /DeviceGray '
                f'/BitsPerComponent 8 /Filter /DCTDecode /Length {len(data)} >>\nstream\n').encode()
               + data + b'\nendstream']
    out = bytearray(b'%PDF-1.4\n')
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % i + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    out += b''.join(b'%010d 00000 n \n' % o for o in offsets)
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    open(path, 'wb').write(out)


def drawn_scan(dir, name, lines, font):
    jpeg = os.path.join(dir, name + '.jpg')
    args = ['convert', '-size', '1700x2200', 'xc:white', '-density', '200', '-units', 'PixelsPerInch',
            '-fill', 'black', '-font', font]
    for text, size, x, y in lines:
        args += ['-pointsize', str(size), '-annotate', f'+{round(x / 72 * 200)}+{round(y / 72 * 200)}', text]
    run(*args, '-colorspace', 'Gray', '-quality', '90', jpeg)
    pdf = os.path.join(dir, name + '.pdf')
    image_pdf(jpeg, pdf, 612, 792)
    return pdf, jpeg


def manual_scan(dir, source, page, degrees):
    base = os.path.join(dir, f'manual-{degrees}')
    run('pdftoppm', '-r', '300', '-gray', '-f', str(page), '-l', str(page), '-singlefile', source, base)
    jpeg = base + '.jpg'
    turn = ['-virtual-pixel', 'white', '-distort', 'SRT', str(degrees)] if degrees else []
    run('convert', base + '.pgm', *turn, '-quality', '90', jpeg)
    size = re.search(rb'size:\s+([\d.]+) x ([\d.]+)', run('pdfinfo', '-f', str(page), '-l', str(page), source))
    pdf = base + '.pdf'
    image_pdf(jpeg, pdf, float(size.group(1)), float(size.group(2)))
    return pdf, jpeg


def tesseract_text(image, lang, dpi):
    env = dict(os.environ, OMP_THREAD_LIMIT='1')
    return run('tesseract', image, '-', '-l', lang, '--dpi', str(dpi), '--oem', '1', '--psm', '3',
               env=env).decode()


PDFJS_TEXT = """
const pdfjs = require(process.argv[1]);
const data = new Uint8Array(require('fs').readFileSync(process.argv[2]));
pdfjs.getDocument({ data, disableFontFace: true, isEvalSupported: false }).promise
  .then((doc) => doc.getPage(1)).then((page) => page.getTextContent())
  .then((content) => process.stdout.write(content.items.map((i) => i.str + (i.hasEOL ? '\\n' : '')).join('')));
"""


def pdfjs_text(pdf):
    """The text PDF.js reads on page 1, or None without node or pdfjs-dist."""
    script = os.path.join(os.path.dirname(__file__), '..', '..', 'node_modules', 'pdfjs-dist', 'legacy', 'build',
                          'pdf.js')
    try:
        return run('node', '-e', PDFJS_TEXT, os.path.abspath(script), pdf).decode()
    except (OSError, subprocess.CalledProcessError):
        return None


def agreement(reference, ours, by_characters):
    split = (lambda t: [c for c in t if not c.isspace()]) if by_characters else str.split
    ref, got = split(reference), split(ours)
    matcher = difflib.SequenceMatcher(None, ref, got, autojunk=False)
    same = sum(block.size for block in matcher.get_matching_blocks())
    return same, len(ref), len(got)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build')
    parser.add_argument('--pdf', default='/usr/share/doc/libtasn1-doc/libtasn1.pdf')
    parser.add_argument('--page', type=int, default=5)
    args = parser.parse_args()
    velno_doc = os.path.join(args.build, 'velno-doc')
    with tempfile.TemporaryDirectory(prefix='velno-layer-') as dir:
        cases = [('fixture-en', 'en', False) + drawn_scan(dir, 'fixture-en', FIXTURE_EN, LATIN),
                 ('fixture-ja', 'ja', False) + drawn_scan(dir, 'fixture-ja', FIXTURE_JA, GOTHIC),
                 ('manual', 'en', False) + manual_scan(dir, args.pdf, args.page, 0),
                 ('manual-2deg', 'en', True) + manual_scan(dir, args.pdf, args.page, 2)]
        print(f'{"scan":<12} {"unit":<6} {"pdftotext, 200 dpi":>22} {"pdftotext, scan":>22} '
              f'{"mutool, 200 dpi":>22} {"PDF.js, 200 dpi":>22} {"scan KB":>8} {"result KB":>10} {"grown KB":>9} '
              f'{"s":>5}  font')
        for name, lang, deskew, scan, jpeg in cases:
            out = os.path.join(dir, name + '-ocr.pdf')
            start = time.monotonic()
            run(velno_doc, 'ocr', scan, out, '--lang', lang, *(['--deskew'] if deskew else []))
            seconds = time.monotonic() - start
            ours = run('pdftotext', out, '-').decode()
            mupdf = run('mutool', 'draw', '-q', '-F', 'txt', out, '1').decode()
            render = os.path.join(dir, name + '-200')
            run('pdftoppm', '-r', '200', '-gray', '-singlefile', scan, render)
            code = 'jpn' if lang == 'ja' else 'eng'
            by_characters = lang == 'ja'
            at_200 = tesseract_text(render + '.pgm', code, 200)
            pdfjs = pdfjs_text(out)
            readings = [(at_200, ours), (tesseract_text(jpeg, code, 300), ours) if name.startswith('manual') else None,
                        (at_200, mupdf), (at_200, pdfjs) if pdfjs is not None else None]
            figures = []
            for reading in readings:
                if reading is None:
                    figures.append('')
                    continue
                same, total, _ = agreement(*reading, by_characters)
                figures.append(f'{same}/{total} = {100 * same / max(total, 1):5.1f} %')
            fonts = run('pdffonts', out).decode().splitlines()[2:]
            font = '; '.join(' '.join(line.split()[:1] + line.split()[-5:-2]) for line in fonts)
            scan_kb, out_kb = os.path.getsize(scan) / 1024, os.path.getsize(out) / 1024
            print(f'{name:<12} {"chars" if by_characters else "words":<6} {figures[0]:>22} {figures[1]:>22} '
                  f'{figures[2]:>22} {figures[3]:>22} {scan_kb:8.1f} {out_kb:10.1f} {out_kb - scan_kb:9.1f} '
                  f'{seconds:5.1f}  {font}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
