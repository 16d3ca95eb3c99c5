// A printer that never answers, through printkitlink: getCapability answers
// its failure within the configured time limit, and termSDK returns within a
// second even while an acquisition is still under way.
import assert from 'node:assert/strict';
import path from 'node:path';
import test from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { loadAddonNamed } from './lib/addons.mjs';
import { openPrintRoad, printerId } from './lib/printroad.mjs';
import { buildDir } from './lib/workshelf.mjs';

const pk = loadAddonNamed('printkitlink');
const once = (fn, ...args) => new Promise((resolve) => fn(...args, resolve));
const json = async (fn, arg) => JSON.parse(await once(fn, arg));
const TRUE = '{ "result" : "true" }';
const timeLimit = 1500;

const { base, close } = await openPrintRoad(buildDir, pk, { faults: ['silent'] });
test.after(close);

test('a silent printer: the capability fails in time and termSDK does not wait behind it', async () => {
  assert.equal(await new Promise((r) => pk.initSDK(JSON.stringify({ basePath: base, acquisitionTimeLimit: timeLimit }),
    r, path.join(buildDir, 'lib', 'libprintkit.so'))), TRUE);
  await new Promise((resolve) => pk.startDiscovery('{"time":0}', () => setImmediate(resolve)));
  await json(pk.getRegisteredPrinterList, '');
  const id = JSON.stringify({ printerId });
  let started = Date.now();
  const capability = await json(pk.getCapability, id);
  assert.equal(capability.result, 'false', JSON.stringify(capability));
  assert.ok(Date.now() - started < timeLimit + 1000, `getCapability took ${Date.now() - started} ms`);

  // Once the next acquisition waits on the printer, termSDK comes.
  const pending = json(pk.getCapability, id);
  await sleep(300);
  started = Date.now();
  assert.equal(await once(pk.termSDK, '{}'), TRUE);
  assert.ok(Date.now() - started < 1000, `termSDK took ${Date.now() - started} ms`);
  assert.equal((await pending).result, 'false');
});
