// A camera photo becomes a print image and is corrected through printkitlink,
// the way the application's scripts do it: createImage, an art filter and
// red-eye removal, the preview run and the final run that writes the print image.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { loadAddonNamed } from './lib/addons.mjs';
import { buildDir } from './lib/workshelf.mjs';
import { createPrintImage, jpegSize } from './lib/printimages.mjs';

const pk = loadAddonNamed('printkitlink');
const library = path.join(buildDir, 'lib', 'libprintkit.so');
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'printkit-correction-'));
test.after(() => fs.rmSync(root, { recursive: true, force: true }));

const call = (name, text) => new Promise((resolve) => pk[name](text, resolve));
const OK = '{"ret":"OK"}';

test('a 4000 x 3000 photo: print image, filtered preview, full-size final run', async () => {
  const base = path.join(root, 'sdk');
  assert.equal(await new Promise((r) => pk.initSDK(JSON.stringify({ basePath: base }), r, library)),
    '{ "result" : "true" }');
  const photo = path.join(root, 'photo.jpg');
  execFileSync(path.join(buildDir, 'testbed', 'bin', 'printkit_photo_tool'), [photo, '4000', '3000']);

  const created = await createPrintImage(pk, { url: photo, shortSize: 400 });
  assert.equal(created.id.length, 36);
  assert.deepEqual([created.width, created.height], [3265, 2449]);
  assert.deepEqual(jpegSize(created.imageData), [533, 400]);
  assert.equal(fs.statSync(path.join(base, 'image', `${created.id}_orig.tmp`)).size, 3265 * 2449 * 3);

  const filter = (type, data) => JSON.stringify({ 'print-image-id': created.id, processType: type, data });
  assert.equal(await call('setArtFilterParam', filter(1001, 3)), OK);
  assert.equal(await call('setAutoRedeyeRemovalParam', filter(1001, 2)), OK);
  assert.equal(await call('setAutoRedeyeRemovalParam', filter(1001, 4)),
    '{"code":2002,"message":"Argument error","result":"false"}');
  const preview = JSON.parse(await call('exec', JSON.stringify({ 'print-image-id': created.id })));
  assert.equal(preview.result, 'true');
  assert.deepEqual(jpegSize(preview.path), [533, 400]);
  assert.equal(await call('getArtFilterParam', JSON.stringify({ 'print-image-id': created.id })),
    '{"code":2003,"message":"Getting values error","result":"false"}');
  assert.equal(await call('getAutoRedeyeRemovalParam', JSON.stringify({ 'print-image-id': created.id })),
    '{"code":2003,"message":"Getting values error","result":"false"}');

  assert.equal(await call('execFinal', created.id), OK);
  const bmp = fs.readFileSync(path.join(base, 'image', `${created.id}.bmp`));
  assert.deepEqual([bmp.readInt32LE(18), bmp.readInt32LE(22)], [3265, 2449]);
  assert.equal(bmp.length, 54 + Math.ceil((3265 * 3) / 4) * 4 * 2449);

  assert.equal(await call('cleanUpGarbage', '{"cleanUpMode":0}'), '{"result":"true"}');
  assert.equal(await call('execFinal', created.id), '{"code":2021,"message":"System error","result":"false"}');
  assert.equal(await new Promise((r) => pk.termSDK('{}', r)), '{ "result" : "true" }');
});

test('the automatic fix from the script side: on, preview, read back, off gives the plain preview', async () => {
  const base = path.join(root, 'sdk-fix');
  assert.equal(await new Promise((r) => pk.initSDK(JSON.stringify({ basePath: base }), r, library)),
    '{ "result" : "true" }');
  const photo = path.join(root, 'fix-photo.jpg');
  execFileSync(path.join(buildDir, 'testbed', 'bin', 'printkit_photo_tool'), [photo, '1200', '900']);
  const created = await createPrintImage(pk, { url: photo, shortSize: 300 });
  const id = JSON.stringify({ 'print-image-id': created.id });
  const preview = async () => JSON.parse(await call('exec', id));
  const plain = await preview();
  assert.equal(plain.result, 'true');

  const fix = (processType) => JSON.stringify({ 'print-image-id': created.id, processType, autoRedEyeFlag: false,
    expWBFlag: true, crFlag: true, sceneManualSetting: -1 });
  assert.equal(await call('setAutoImageFixParam', fix(1001)), OK);
  const fixed = await preview();
  assert.equal(fixed.result, 'true');
  assert.notEqual(fixed.path, plain.path);
  assert.equal(await call('getAutoImageFixParam', id), '{"code":2003,"message":"Getting values error","result":"false"}');
  assert.equal(await call('setAutoImageFixParam', JSON.stringify({ 'print-image-id': created.id, processType: 1001 })),
    '{"code":2002,"message":"Argument error","result":"false"}');

  assert.equal(await call('setAutoImageFixParam', fix(1002)), OK);
  assert.equal((await preview()).path, plain.path);
  assert.equal(await new Promise((r) => pk.termSDK('{}', r)), '{ "result" : "true" }');
});
