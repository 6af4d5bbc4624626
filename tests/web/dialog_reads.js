'use strict';
// What the dialog tests read from the page: which dialog is open, the message
// shown, the loading overlay; and a document opened the native side's way.
const { settle } = require('./fake_native.js');

const LETTER = [612, 792];

// Opens a document of `pages` Letter pages named `name` and waits until it is drawn.
async function openDocument(page, fake, { pages = 5, name = 'doc.pdf' } = {}) {
  fake.setDocument({ pages: Array.from({ length: pages }, () => LETTER) });
  await fake.openFile(name);
  await settle(page);
}

const isOpen = (page, id) => page.evaluate((id) => document.getElementById(id).open, id);

// The text of the message dialog while it is open, else null.
const messageShown = (page) => page.evaluate(() =>
  document.getElementById('dlgMessage').open ? document.getElementById('messageBody').textContent : null);

const closeMessage = (page) => page.evaluate(() => document.getElementById('dlgMessage').close());

const overlay = (page) => page.evaluate(() => ({
  shown: document.getElementById('loading').style.display !== 'none',
  title: document.getElementById('loadingTitle').textContent,
  detail: document.getElementById('loadingDetail').textContent
}));

module.exports = { openDocument, isOpen, messageShown, closeMessage, overlay };
