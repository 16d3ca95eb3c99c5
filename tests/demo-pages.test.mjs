// The demo's pages open anywhere: the images a template keeps in the image
// container are decoded beside the page as the pictures they hold, and a photo
// fills the page's first frame.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { openablePage, withPhotoInFrame } from '../scripts/demo-pages.mjs';
import { buildDir, freshDataRoot, libraryPath, loadAddon, promised } from './lib/workshelf.mjs';

const ws = promised(loadAddon());

test('a template page refers only to pictures beside it, each the one its container holds', async () => {
  const root = freshDataRoot();
  const fixtures = path.join(root, 'fixtures');
  execFileSync(path.join(buildDir, 'testbed', 'bin', 'workshelf_fixture_tool'), [fixtures]);
  const templates = path.join(root, 'templates');
  fs.mkdirSync(path.join(templates, 'images'), { recursive: true });
  fs.copyFileSync(path.join(fixtures, 'preview.vqk'), path.join(templates, 'images', 'back.vqk'));
  fs.copyFileSync(path.join(fixtures, 'jpeg-preview.vqk'), path.join(templates, 'images', 'stamp.vqk'));
  const pageData = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="1000" height="700">' +
    '<g id="bg1"><image xlink:href="images/back.vqk" width="1000" height="700"/></g>' +
    '<g id="slot1"><rect width="400" height="300"/></g>' +
    '<image xlink:href="images/stamp.vqk" width="10" height="10"/><image xlink:href="images/back.vqk" width="5" height="5"/></svg>';
  assert.equal(await ws.initialize('{"applicationName":"App"}', libraryPath), '{"needsLoadPreset":true}');
  const file = path.join(root, 'shown', 'page.svg');
  try {
    await openablePage(ws, buildDir, pageData, templates, file);
  } finally {
    await ws.terminate();
  }
  const page = fs.readFileSync(file, 'utf8');
  const refs = [...page.matchAll(/xlink:href="([^"]+)"/g)].map((m) => m[1]);
  assert.deepEqual(refs.sort(), ['images/back.png', 'images/back.png', 'images/frame-photo.jpg', 'images/stamp.jpg']);
  for (const ref of refs) assert.ok(fs.existsSync(path.join(path.dirname(file), ref)), ref);
  assert.deepEqual(fs.readFileSync(path.join(root, 'shown', 'images', 'back.png')), fs.readFileSync(path.join(fixtures, 'preview.png')));
  assert.match(page, /<g id="slot1"><rect width="400" height="300"\/>\s*<clipPath[^>]*><rect x="0" y="0" width="400" height="300"\/>/);
  fs.rmSync(root, { recursive: true, force: true });
});

test('a photo fills the frame it is dropped into, at the frame\'s place and size', () => {
  const cases = [
    ['<rect id="f" x="10" y="20" width="300" height="200"/>', 'x="10" y="20" width="300" height="200"'],
    ['<rect id="f" stroke-width="2" width="400" height="300"/>', 'x="0" y="0" width="400" height="300"'],
  ];
  for (const [rect, box] of cases) {
    const page = withPhotoInFrame(`<svg>${rect}</svg>`, /<rect id="f"[^>]*\/>/, 'p.jpg');
    assert.ok(page.includes(`<clipPath id="photo_frame_clip"><rect ${box}/></clipPath>`), page);
    assert.ok(page.includes(`<image ${box} preserveAspectRatio="xMidYMid slice" clip-path="url(#photo_frame_clip)" xlink:href="p.jpg"/>`), page);
  }
});
