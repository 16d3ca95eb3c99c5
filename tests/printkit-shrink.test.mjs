// getShrinkImages and rendering through pkcall, the way a script user's
// layouts reach them: photos outside the SDK's folder, a page budget, a split.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { buildDir } from './lib/workshelf.mjs';

const pkcall = path.join(buildDir, 'bin', 'pkcall');
const library = path.join(buildDir, 'lib', 'libprintkit.so');

// A bottom-up 24-bit BMP of a smooth pattern.
function writeBmp(file, width, height) {
  const line = Math.ceil((width * 3) / 4) * 4;
  const data = Buffer.alloc(54 + line * height);
  data.write('BM', 0);
  data.writeUInt32LE(data.length, 2);
  data.writeUInt32LE(54, 10);
  data.writeUInt32LE(40, 14);
  data.writeInt32LE(width, 18);
  data.writeInt32LE(height, 22);
  data.writeUInt16LE(1, 26);
  data.writeUInt16LE(24, 28);
  data.writeUInt32LE(line * height, 34);
  const row = Buffer.alloc(line);
  for (let x = 0; x < width; ++x) row.writeUIntLE(((x * 255) / width) << 16 | 0x4080, 3 * x, 3);
  for (let y = 0; y < height; ++y) row.copy(data, 54 + y * line);
  fs.writeFileSync(file, data);
}

function bmpSize(file) {
  const head = Buffer.alloc(26);
  const fd = fs.openSync(file, 'r');
  fs.readSync(fd, head, 0, 26, 0);
  fs.closeSync(fd);
  return [head.readInt32LE(18), Math.abs(head.readInt32LE(22))];
}

// initSdk, then the given exports; answers their lines after initSdk's.
function call(base, ...exports) {
  const config = JSON.stringify({ basePath: base, imagepress: { cancelRenderingFilePath: '/cancel.flag' } });
  const out = execFileSync(pkcall, [library, 'initSdk', config, ...exports], { encoding: 'utf8' });
  const lines = out.trim().split('\n');
  assert.equal(lines[0], 'true');
  return lines.slice(1);
}

function shrinkRequest(images, targetSize, paperPixelSize) {
  return JSON.stringify({ targetSize, imageList: images, paperPixelSize });
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'printkit-shrink-'));
const base = path.join(root, 'sdk');
const photos = path.join(root, 'Pictures');
fs.mkdirSync(photos);
test.after(() => fs.rmSync(root, { recursive: true, force: true }));

test('two photos share a page: the larger is shrunk, the smaller used as it is', () => {
  writeBmp(path.join(photos, 'large.bmp'), 4000, 3000);
  writeBmp(path.join(photos, 'small.bmp'), 2000, 1500);
  const images = [
    { imageId: 'a', imagePath: path.join(photos, 'large.bmp') },
    { imageId: 'b', imagePath: path.join(photos, 'small.bmp') },
  ];
  const target = { maxPixelSize: 16000000, maxImageNum: 4, shrinkRatio: 90, paperPixelMinSize: 1000000 };
  const [text] = call(base, 'getShrinkImages', shrinkRequest(images, target, 20000000));
  const answer = JSON.parse(text);
  assert.equal(answer.result, 'true');
  const [large, small] = answer.imageList;
  assert.equal(large.imageId, 'a');
  assert.deepEqual([large.useImageWidth, large.useImageHeight], [3600, 2700]);
  assert.ok(large.useImagePath.startsWith(path.join(base, 'image') + '/'), large.useImagePath);
  assert.ok(large.useImagePath.endsWith('_shrink1.bmp'));
  assert.deepEqual(bmpSize(large.useImagePath), [3600, 2700]);
  assert.deepEqual(small, { imageId: 'b', useImagePath: images[1].imagePath, useImageWidth: 2000, useImageHeight: 1500 });
  assert.equal(answer.totalSize, fs.statSync(large.useImagePath).size + fs.statSync(images[1].imagePath).size);
  // The user's photo folder holds only the photos.
  assert.deepEqual(fs.readdirSync(photos).sort(), ['large.bmp', 'small.bmp']);
});

test('a photo too large for the memory is split into overlapping parts', () => {
  writeBmp(path.join(photos, 'wide.bmp'), 5000, 3000);
  const target = {
    maxPixelSize: 20000000, maxImageNum: 1, shrinkRatio: 90,
    splitImageThresholdPixelsBelow: 4000000, splitImageThresholdPixelsAbove: 4000000, splitImageOverlapSize: 4,
  };
  const images = [{ imageId: 'w', imagePath: path.join(photos, 'wide.bmp') }];
  const answer = JSON.parse(call(base, 'getShrinkImages', shrinkRequest(images, target, 20000000))[0]);
  assert.equal(answer.result, 'true');
  const parts = answer.imageList[0].splitImageList;
  assert.deepEqual(parts.map((p) => [p.x, p.y, p.width, p.height]), [
    [0, 0, 2004, 2004], [2000, 0, 2004, 2004], [4000, 0, 1000, 2004], [0, 2000, 4004, 1000], [4000, 2000, 1000, 1000],
  ]);
  parts.forEach((p, i) => {
    assert.ok(p.imagePath.endsWith(`_part_${i}.bmp`));
    assert.deepEqual(bmpSize(p.imagePath), [p.width, p.height]);
  });
});

test('a cancel flag stops the request; rendering always refuses', () => {
  fs.mkdirSync(base, { recursive: true });
  fs.writeFileSync(path.join(base, 'cancel.flag'), '');
  const images = [{ imageId: 'a', imagePath: path.join(photos, 'small.bmp') }];
  const target = { maxPixelSize: 16000000, maxImageNum: 4, shrinkRatio: 90 };
  const [cancelled, rendering] = call(base, 'getShrinkImages', shrinkRequest(images, target, 20000000),
    'rendering', 'a', 'b', 'c');
  fs.rmSync(path.join(base, 'cancel.flag'));
  assert.equal(cancelled, '{"code":1008,"message":"Rendering cancelled.","result":"false"}');
  assert.equal(rendering, '{"code":2021,"message":"System error","path":"","result":"false","thumbnailData":""}');
});
