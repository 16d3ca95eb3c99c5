// imagepress from script: a print JPEG from generated tiles, and the tiles it
// refuses. Its pixels are compared in the tile writer's own tests.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { loadAddonNamed } from './lib/addons.mjs';

const ip = loadAddonNamed('imagepress');
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'imagepress-'));
test.after(() => fs.rmSync(folder, { recursive: true, force: true }));

// BGRA tiles of a width × height image cut into columns × rows, without overlap.
function tilesOf(width, height, columns, rows) {
  const colW = Math.ceil(width / columns), rowH = Math.ceil(height / rows);
  const tiles = [];
  for (let row = 0; row < rows; ++row)
    for (let column = 0; column < columns; ++column) {
      const tileX = column * colW, tileWidth = Math.min(colW, width - tileX);
      const tileHeight = Math.min(rowH, height - row * rowH);
      const pixels = new Uint8ClampedArray(tileWidth * tileHeight * 4);
      for (let i = 0; i < pixels.length; i += 4) pixels.set([200, 100, 50, 255], i);
      tiles.push({ column, row, tileX, tileWidth, tileHeight, pixels });
    }
  return tiles;
}

function press(file, width, height, columns, rows, t, { margins = [0, 0, 0, 0], sampling = 2, quality = 90 } = {}) {
  return ip.imagepress(file, width, height, columns, rows, t.column, t.row, t.tileX, t.tileWidth, t.tileHeight,
    0, 0, t.pixels, ...margins, sampling, quality);
}

// Width, height and luminance sampling from the baseline frame header.
function frameOf(file) {
  const data = fs.readFileSync(file);
  const sof = data.indexOf(Buffer.from([0xff, 0xc0]));
  return { height: data.readUInt16BE(sof + 5), width: data.readUInt16BE(sof + 7), sampling: data[sof + 11] };
}

test('a grid of tiles becomes one JPEG of the image and its margins, reported tile by tile', () => {
  const file = path.join(folder, 'print.jpg');
  ip.imagepressInit();
  const logs = [];
  for (const t of tilesOf(70, 45, 4, 3)) {
    const answer = press(file, 70, 45, 4, 3, t, { margins: [3, 4, 5, 6], sampling: 3 });
    assert.equal(answer.result, true, answer.errorMessage);
    assert.equal('errorMessage' in answer, false);
    logs.push(answer.logMessage);
    // Nothing at the final path before the last tile.
    assert.equal(fs.existsSync(file), logs.length === 12);
  }
  assert.equal(logs[6], 'imagepress (7/12) OK');
  assert.deepEqual(frameOf(file), { width: 80, height: 53, sampling: 0x22 });
});

test('refused tiles: the error object, nothing read past the buffer, no file left', () => {
  const file = path.join(folder, 'refused.jpg');
  const [t] = tilesOf(16, 8, 1, 1);
  const cases = [
    ['buffer shorter than its tile', { ...t, pixels: t.pixels.subarray(0, t.pixels.length - 1) },
      'Error: the pixel buffer is shorter than tileWidth x tileHeight x 4 bytes.'],
    ['sizes whose product overflows', { ...t, tileWidth: 2 ** 32 - 1, tileHeight: 2 ** 31 },
      'Invalid argument.'],
    ['a value past 32 bits', { ...t, tileHeight: 2 ** 32 + 8 }, 'Invalid argument.'],
    ['pixels that are not bytes', { ...t, pixels: new Float32Array(t.pixels.length) }, 'Invalid argument.'],
    ['pixels that are not a buffer', { ...t, pixels: 'BGRA' }, 'Invalid argument.'],
  ];
  for (const [name, tile, message] of cases) {
    ip.imagepressInit();
    const answer = press(file, 16, 8, 1, 1, tile);
    assert.deepEqual(answer, { result: false, logMessage: 'imagepress (1/1) ERROR', errorMessage: message }, name);
    assert.deepEqual(fs.readdirSync(folder).filter((f) => f.startsWith('refused')), [], name);
  }
});

test('a call without its 19 arguments leaves the image in progress as it was', () => {
  const file = path.join(folder, 'counted.jpg');
  const [first, second] = tilesOf(20, 10, 2, 1);
  ip.imagepressInit();
  assert.equal(press(file, 20, 10, 2, 1, first).result, true);
  assert.deepEqual(ip.imagepress(file, 20, 10), {
    result: false, logMessage: 'imagepress ERROR', errorMessage: 'Number of arguments does not match.\n',
  });
  assert.equal(press(file, 20, 10, 2, 1, second).result, true);
  assert.deepEqual(frameOf(file), { width: 20, height: 10, sampling: 0x21 });
  // An image abandoned by script leaves nothing behind.
  ip.imagepressInit();
  assert.equal(press(path.join(folder, 'dropped.jpg'), 20, 10, 2, 1, first).result, true);
  ip.imagepressTerm();
  assert.deepEqual(fs.readdirSync(folder).filter((f) => f.startsWith('dropped')), []);
});
