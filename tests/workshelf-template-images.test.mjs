import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { buildDir, dataRootOf, freshDataRoot, libraryPath, loadAddon, promised } from './lib/workshelf.mjs';

const ws = promised(loadAddon());

function fixturesIn(root) {
  const dir = path.join(root, 'fixtures');
  execFileSync(path.join(buildDir, 'testbed', 'bin', 'workshelf_fixture_tool'), [dir]);
  return (name) => path.join(dir, name);
}

test('photos are registered into a work and previews come back as data URLs', async () => {
  const root = freshDataRoot();
  const at = fixturesIn(root);
  assert.equal(await ws.initialize('{"applicationName":"App"}', libraryPath), '{"needsLoadPreset":true}');
  const { imageId } = JSON.parse(await ws.execute('createImageId', '{}'));
  assert.match(imageId, /^[0-9A-F-]{36}$/);

  const work = path.join(dataRootOf(root, 'App'), 'WorkData', 'W1');
  const answer = JSON.parse(await ws.execute('registImages', JSON.stringify({ workId: 'W1', selectedImages: [at('preview.png')] })));
  assert.equal(answer.data.length, 1);
  assert.equal(answer.data[0].width, 64);
  assert.equal(answer.data[0].path, path.join(work, 'pictures', `${answer.data[0].imageId}.png`));
  assert.ok(fs.existsSync(answer.data[0].path));

  fs.mkdirSync(path.join(work, 'templates', 'images'), { recursive: true });
  fs.copyFileSync(at('preview.vqk'), path.join(work, 'templates', 'images', 'a.vqk'));
  const list = [{ viewImagePath: 'images/a.vqk' }, { viewImagePath: '../../../fixtures/preview.vqk', url: 'kept' }];
  const images = JSON.parse(await ws.execute('getTemplateImages', JSON.stringify({ workId: 'W1', printImgList: list })));
  assert.ok(images[0].url.startsWith('data:image/png;base64,'));
  assert.deepEqual(Buffer.from(images[0].url.split(',')[1], 'base64'), fs.readFileSync(at('preview.png')));
  assert.equal(images[1].url, 'kept');
  assert.equal(await ws.terminate(), '{ "result" : "true" }');
});

test('previews are scaled for the screens of the layer settings and failures are answered', async () => {
  const root = freshDataRoot();
  const at = fixturesIn(root);
  fs.mkdirSync(path.join(root, 'data', 'Orvane'), { recursive: true });
  fs.writeFileSync(path.join(root, 'data', 'Orvane', 'platform.json'),
    JSON.stringify({ monitors: [{ left: 0, top: 0, right: 1280, bottom: 720 }] }));
  assert.equal(await ws.initialize('{"applicationName":"App"}', libraryPath), '{"needsLoadPreset":true}');
  const out = at('preview.jpg');
  const ok = { printImgList: [{ path: at('photo.qbjpeg'), url: out }], isPreview: true };
  assert.equal(await ws.execute('decodeTemplateImages', JSON.stringify(ok)), '{}');
  const jpeg = fs.readFileSync(out);
  const sof = jpeg.indexOf(Buffer.from([0xff, 0xc0]));
  assert.deepEqual([jpeg.readUInt16BE(sof + 7), jpeg.readUInt16BE(sof + 5)], [1000, 750]);  // 2/8 of 4000x3000

  fs.writeFileSync(at('broken.qbjpeg'), 'not a jpeg');
  const bad = { printImgList: [{ path: at('broken.qbjpeg'), url: at('broken.jpg') }], isPreview: true };
  assert.equal(JSON.parse(await ws.execute('decodeTemplateImages', JSON.stringify(bad))).errorCode, '10027340');
  assert.ok(!fs.existsSync(at('broken.jpg')));
  assert.equal(await ws.terminate(), '{ "result" : "true" }');
});
