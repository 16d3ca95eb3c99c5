import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { dataRootOf, freshDataRoot, libraryPath, loadAddon, promised } from './lib/workshelf.mjs';

const ws = promised(loadAddon());
const UNEXPECTED = '{"errorCode":"10019999","errorMessage":"Unexpected exception" }';

test('preferences are set, read and kept in preference.json', async () => {
  const root = freshDataRoot();
  const file = path.join(dataRootOf(root, 'App'), 'Preferences', 'preference.json');
  assert.equal(await ws.initialize('{"applicationName":"App"}', libraryPath), '{"needsLoadPreset":true}');

  assert.equal(await ws.execute('getPreferences', '{"key":"stopCollect"}'), '');
  assert.equal(await ws.execute('setPreferences', '{"key":"stopCollect","value":"false"}'), '{}');
  assert.equal(fs.readFileSync(file, 'utf8'), '{"stopCollect":"false"}');
  assert.equal(await ws.execute('getPreferences', '{"key":"stopCollect"}'), 'false');

  await Promise.all(['b', 'a', 'c'].map((k) => ws.execute('setPreferences', JSON.stringify({ key: k, value: `v${k}` }))));
  assert.equal(await ws.execute('getMultPreferences', '{"keys":["c","stopCollect","a","missing"]}'),
    '{"a":"va","c":"vc","missing":"","stopCollect":"false"}');
  assert.equal(await ws.execute('getMultPreferences', '{"keys":[]}'), 'null');
  assert.deepEqual(Object.keys(JSON.parse(fs.readFileSync(file, 'utf8'))), ['a', 'b', 'c', 'stopCollect']);
  assert.equal(await ws.terminate(), '{ "result" : "true" }');
});

test('a damaged preference file is answered as such and never lost', async () => {
  const root = freshDataRoot();
  const file = path.join(dataRootOf(root, 'App'), 'Preferences', 'preference.json');
  assert.equal(await ws.initialize('{"applicationName":"App"}', libraryPath), '{"needsLoadPreset":true}');

  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, '{"stopCollect":"fal');
  assert.equal(await ws.execute('getPreferences', '{"key":"stopCollect"}'), '');
  assert.equal(await ws.execute('setPreferences', '{"key":"k","value":"v"}'), '{}');
  assert.equal(fs.readFileSync(file, 'utf8'), '{"k":"v"}');
  assert.equal(fs.readFileSync(`${file}.bad`, 'utf8'), '{"stopCollect":"fal');

  fs.writeFileSync(file, '["not", "an", "object"]');
  assert.equal(await ws.execute('setPreferences', '{"key":"k","value":"v"}'), UNEXPECTED);
  assert.equal(fs.readFileSync(file, 'utf8'), '["not", "an", "object"]');
  assert.equal(await ws.execute('getPreferences', '{"key":"k"}'), '');
  assert.equal(await ws.terminate(), '{ "result" : "true" }');
});
