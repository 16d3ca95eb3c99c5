// printkitlink's own members against the built print SDK and a stand-in SDK
// with few exports.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { loadAddonNamed } from './lib/addons.mjs';
import { buildDir } from './lib/workshelf.mjs';

const pk = loadAddonNamed('printkitlink');
const library = path.join(buildDir, 'lib', 'libprintkit.so');
const stub = path.join(buildDir, 'tests', 'libprintkitlink_stub.so');

const TRUE = '{ "result" : "true" }';
const INIT_ERROR = '{ "result" : "false", "code" : 2001, "message" : "Init error" }';

const once = (fn, ...args) => new Promise((resolve) => fn(...args, resolve));
const initSDK = (config, lib) => new Promise((resolve) => pk.initSDK(config, resolve, lib));
const termSDK = () => once(pk.termSDK, '{}');
// Every answer of a discovery: the add-on gives them all in one turn of the loop.
function discover(text) {
  return new Promise((resolve) => {
    const answers = [];
    pk.startDiscovery(text, (a) => {
      if (answers.push(a) === 1) setImmediate(() => resolve(answers));
    });
  });
}

// The test bed's spooler as the platform's, under a fresh data root.
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'printkitlink-'));
fs.mkdirSync(path.join(root, 'data', 'Orvane'), { recursive: true });
fs.writeFileSync(path.join(root, 'data', 'Orvane', 'platform.json'),
  JSON.stringify({ spoolerFolder: path.join(buildDir, 'testbed', 'spooler') }));
process.env.HOME = root;
process.env.XDG_DATA_HOME = path.join(root, 'data');
test.after(() => fs.rmSync(root, { recursive: true, force: true }));

test('before initSDK every function answers the init error and termSDK answers true', async () => {
  assert.equal(await termSDK(), TRUE);
  assert.equal(await once(pk.getCapability, '{}'), INIT_ERROR);
  assert.equal(await once(pk.getVersion, 'ignored'), INIT_ERROR);
  assert.equal(await new Promise((r) => pk.rendering('a', 'b', 'c', r)), INIT_ERROR);
  assert.deepEqual(await discover('{"time":0}'), [INIT_ERROR]);
  for (const bad of ['relative/libprintkit.so', path.join(root, 'missing.so')])
    assert.equal(await initSDK('{}', bad), INIT_ERROR);
  assert.equal(await once(pk.getVersion, ''), INIT_ERROR);
});

test('the print SDK: started, its version, the spooler printers found one per callback, ended', async () => {
  const config = JSON.stringify({ basePath: path.join(root, 'sdk') });
  assert.equal(await initSDK(config, library), TRUE);
  assert.equal(await initSDK('not even json', library), TRUE);  // already started: not started again
  const version = JSON.parse(await once(pk.getVersion, 'any text'));
  assert.equal(version.result, 'true');
  const found = (await discover('{"time":0}')).map((a) => JSON.parse(a));
  assert.ok(found.length > 1, JSON.stringify(found));
  const closing = found.pop();
  assert.equal(closing.isComplete, 'true');
  for (const printer of found) {
    assert.equal(printer.isComplete, 'false');
    assert.equal(printer.printerId.length, 32);
  }
  // The printer requests reach the SDK's own answers.
  assert.equal(await once(pk.getPrinterStatus, '{}'), '{"result":"true"}');
  assert.equal(JSON.parse(await once(pk.getCapability, '{}')).code, 2002);
  assert.equal(JSON.parse(await once(pk.getCurrentImgSettings, 'not json')).size, '');
  for (const fn of [pk.setCurrentImgSettings, pk.getRollWidthList, pk.getPrintableAreaForRollFit, pk.getDriverVersion])
    assert.equal(JSON.parse(await once(fn, '{}')).code, 2002);
  // The correction requests reach the SDK too (an export a library lacks: the stand-in below).
  assert.equal(JSON.parse(await once(pk.getAutoRedeyeRemovalParam, '{}')).code, 2002);
  assert.equal(JSON.parse(await once(pk.getVersion, '')).result, 'true');
  assert.equal(await termSDK(), TRUE);
  assert.equal(await once(pk.getVersion, ''), INIT_ERROR);
});

test('the stand-in SDK: texts in order, one callback per entry, a failed start unloads', async () => {
  assert.equal(await initSDK('fail', stub), INIT_ERROR);
  assert.equal(await once(pk.getVersion, ''), INIT_ERROR);  // unloaded again
  assert.equal(await initSDK('{}', stub), TRUE);
  assert.equal(await new Promise((r) => pk.rendering('first', 2, undefined, r)), 'first|2|undefined');
  assert.deepEqual(await discover('a,b,c'), ['a', 'b', 'c']);
  assert.deepEqual(await discover(''), ['']);
  assert.equal(await once(pk.getCapability, '{}'), INIT_ERROR);
  assert.equal(await termSDK(), TRUE);
});
