'use strict';
// The native side of printing as the page meets it: the print window's start
// scripts and the answers to the page's printer messages (a printer list, one
// settings blob and one set of paper facts per printer), with every print
// request and every window opening and closing recorded.

// The settings blob: the public DEVMODEW layout (220 bytes) followed by a
// private part. fields is dmFields (offset 72), orientation is dmOrientation
// (offset 76, 1 portrait, 2 landscape), color is dmColor (offset 92).
const DM_ORIENTATION = 0x1;
const DM_COLOR = 0x800;
const DEVMODE_SIZE = 220;

function devmodeBlob({ fields = DM_COLOR, color = 1, orientation = 0, size = DEVMODE_SIZE,
  privatePart = 'media=iso_a4_210x297mm' } = {}) {
  const pub = Buffer.alloc(size);
  if (size >= 76) pub.writeUInt32LE(fields >>> 0, 72);
  if (size >= 78) pub.writeInt16LE(orientation, 76);
  if (size >= 94) pub.writeInt16LE(color, 92);
  if (size >= 70) pub.writeUInt16LE(Math.min(size, DEVMODE_SIZE), 68);
  const extra = size >= DEVMODE_SIZE ? Buffer.from(privatePart, 'utf8') : Buffer.alloc(0);
  return Buffer.concat([pub, extra]).toString('base64');
}

// Paper facts in device pixels at 600 dpi. A4 with unequal margins on every
// side (left 100, top 200, right 300, bottom 400 pixels) shows which way the
// printable area turns in landscape.
const A4_600 = {
  paperW: 4961, paperH: 7016, printableW: 4561, printableH: 6416,
  offsetX: 100, offsetY: 200, dpiX: 600, dpiY: 600
};
// A4_600 as a printer whose settings say landscape reports it: turned a
// quarter, the margins with it (left 200, top 300, right 400, bottom 100).
const A4_600_TURNED = {
  paperW: 7016, paperH: 4961, printableW: 6416, printableH: 4561,
  offsetX: 200, offsetY: 300, dpiX: 600, dpiY: 600
};
const LETTER_600 = {
  paperW: 5100, paperH: 6600, printableW: 4900, printableH: 6400,
  offsetX: 100, offsetY: 100, dpiX: 600, dpiY: 600
};

// The native texts of ui.printer_not_found and ui.print_ui_init_failed (ja).
const PRINTER_NOT_FOUND = 'プリンターが見つかりませんでした';
const PRINT_UI_INIT_FAILED = '印刷UIの初期化に失敗しました';

// A guarded call of a page function, as the native call-back scripts make it.
function pageCall(fn, arg, missing) {
  const call = `window.${fn}(${JSON.stringify(arg)});`;
  const fallback = missing ? ` else { alert(${JSON.stringify(JSON.stringify(missing))}); }` : '';
  return `if (window.${fn}) { ${call} }${fallback}`;
}

// printers: {name: {devmode, paperCaps, duplexModes, maxCopies}} in list order; selected: the name the
// native side chooses; properties: the blob the driver's dialog returns
// (null: the user cancels it).
class FakePrinting {
  constructor(fake, { printers = {}, selected, properties = null } = {}) {
    this.fake = fake;
    this.printers = printers;
    this.selected = selected ?? Object.keys(printers)[0] ?? '';
    this.properties = properties;
    this.jobs = [];
    this.windowOpen = false;
    this.opens = [];
    this.closes = 0;
    fake.respond('printers-request', () => this.answerPrinters());
    fake.respond('printer-select', (m) => this.answerSelect(m.payload));
    fake.respond('printer-properties', (m) => this.answerProperties(m.payload));
    fake.respond('print', (m) => this.acceptPrint(m.payload));
    fake.respond('print-window-open', (m) => this.openWindow(m.payload));
    fake.respond('print-window-close', () => this.closeWindow());
  }

  run(script) {
    this.fake.run(script).catch(() => {});
  }

  devModePayload(name, devmodeB64) {
    const payload = { printer: name, devmodeB64 };
    const entry = this.printers[name] || {};
    if (entry.paperCaps) payload.paperCaps = entry.paperCaps;
    if (entry.duplexModes) payload.duplexModes = entry.duplexModes;
    if (entry.maxCopies) payload.maxCopies = entry.maxCopies;
    return payload;
  }

  answerPrinters() {
    const names = Object.keys(this.printers);
    if (names.length === 0) {
      this.run(pageCall('velnoShowPrintError', PRINTER_NOT_FOUND, PRINTER_NOT_FOUND));
      return;
    }
    const chosen = this.printers[this.selected] || {};
    const payload = { printers: names, selected: this.selected, devmodeB64: chosen.devmode || '' };
    if (chosen.paperCaps) payload.paperCaps = chosen.paperCaps;
    if (chosen.duplexModes) payload.duplexModes = chosen.duplexModes;
    if (chosen.maxCopies) payload.maxCopies = chosen.maxCopies;
    this.run(pageCall('velnoSetPrinters', payload, PRINT_UI_INIT_FAILED));
  }

  answerSelect({ printer }) {
    const entry = this.printers[printer];
    if (!entry || !entry.devmode) return;
    this.run(pageCall('velnoSetPrinterDevMode', this.devModePayload(printer, entry.devmode)));
  }

  // A confirmed dialog answers its blob with the paper facts; a cancelled one
  // echoes the page's own text without them, or nothing when it was blank.
  answerProperties({ printer, devmodeB64 }) {
    if (this.properties != null) {
      this.printers[printer] = { ...(this.printers[printer] || {}), devmode: this.properties };
      this.run(pageCall('velnoSetPrinterDevMode', this.devModePayload(printer, this.properties)));
    } else if (typeof devmodeB64 === 'string' && devmodeB64.trim() !== '') {
      this.run(pageCall('velnoSetPrinterDevMode', { printer, devmodeB64 }));
    }
  }

  acceptPrint(payload) {
    this.jobs.push(payload);
    if (payload && payload.fromPrintWindow) this.windowOpen = false;
  }

  // The main window's side: the window opens, and the launching overlay goes.
  openWindow(payload) {
    this.opens.push(payload);
    this.windowOpen = true;
    this.run(pageCall('velnoSetPrintWindowLaunching', false));
  }

  closeWindow() {
    this.closes++;
    this.windowOpen = false;
  }
}

// The print window's start as the native side runs it: the file's name and
// the start script that retries velnoStartPrintWindow every 25 ms, in either
// order.
async function startPrintWindow(fake, { name = 'doc.pdf', mode = 'bw', currentPage = 1, startFirst = false } = {}) {
  const file = `try { window.setPdfFile(${JSON.stringify(name)}); } catch(_){}`;
  const start = `(function(){ const payload = ${JSON.stringify({ mode, currentPage })}; let calls = 0;
    function start(){ calls++; try { window.velnoStartPrintWindow(payload); return; } catch(_) {}
      if (calls < 400) setTimeout(start, 25); }
    setTimeout(start, 0); })();`;
  for (const script of startFirst ? [start, file] : [file, start]) await fake.run(script);
}

module.exports = { DM_COLOR, DM_ORIENTATION, devmodeBlob, A4_600, A4_600_TURNED, LETTER_600, PRINTER_NOT_FOUND, FakePrinting, startPrintWindow, pageCall };
