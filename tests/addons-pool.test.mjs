// Calls that wait on a service or a printer leave Node's pool to the rest of
// the process: a file read finishes while six downloads wait on a service that
// holds them and three capability requests wait on a printer that never
// answers; afterwards every call has answered exactly once. A process that
// exits while such calls wait ends cleanly.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { loadAddonNamed } from './lib/addons.mjs';
import { makeAuthority, patientContentSettings, startHeldServices, trustAuthority } from './lib/network.mjs';
import { openPrintRoad, printerId } from './lib/printroad.mjs';
import { buildDir, libraryPath, loadAddon, promised } from './lib/workshelf.mjs';

const workshelf = loadAddon();
const ws = promised(workshelf);
const pk = loadAddonNamed('printkitlink');
const TRUE = '{ "result" : "true" }';

test('a pool job is not held up by calls waiting on a service or a printer', async () => {
  const road = await openPrintRoad(buildDir, pk, { faults: ['silent'] });
  process.env.XDG_CACHE_HOME = path.join(road.root, 'cache');
  const authority = makeAuthority(fs.mkdtempSync(path.join(road.root, 'ca-')));
  trustAuthority(road.root, authority);
  const services = await startHeldServices(fs.mkdtempSync(path.join(road.root, 'tether-')), authority);
  try {
    // Each wait has a bound of its own, so that a process whose pool they
    // fill still ends.
    assert.equal(await new Promise((r) => pk.initSDK(JSON.stringify({ basePath: road.base, acquisitionTimeLimit: 8000 }),
      r, path.join(buildDir, 'lib', 'libprintkit.so'))), TRUE);
    await new Promise((resolve) => pk.startDiscovery('{"time":0}', () => setImmediate(resolve)));
    await new Promise((resolve) => pk.getRegisteredPrinterList('', resolve));
    const base = `https://127.0.0.1:${services.port}`;
    await ws.initialize(JSON.stringify(patientContentSettings(base, 'pool-test')), libraryPath);
    assert.equal(JSON.parse(await ws.execute('networkInitialize', '{}')).kavo, true);

    // Every callback is counted: each call must answer once, not more.
    const counts = [];
    const counted = (start) => new Promise((resolve) => {
      const i = counts.push(0) - 1;
      start((answer) => { counts[i] += 1; resolve(answer); });
    });
    const url = `${base}/probe/held?ms=8000`;
    const downloads = Array.from({ length: 6 }, () =>
      counted((cb) => workshelf.execute('getHttpContent', JSON.stringify({ url }), cb)));
    const capabilities = Array.from({ length: 3 }, () =>
      counted((cb) => pk.getCapability(JSON.stringify({ printerId }), cb)));
    assert.ok(services.arrived());  // one download waits on the service

    await fs.promises.readFile(libraryPath);
    assert.deepEqual(counts, Array(9).fill(0), 'the file was read only once a waiting call had answered');

    services.release();
    for (const answer of await Promise.all(downloads)) assert.ok(JSON.parse(answer).path, answer);
    assert.equal(await new Promise((r) => pk.termSDK('{}', r)), TRUE);
    for (const answer of await Promise.all(capabilities)) assert.equal(JSON.parse(answer).result, 'false', answer);
    assert.equal(await ws.terminate(), TRUE);
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(counts, Array(9).fill(1));
  } finally {
    services.stop();
    await road.close();
  }
});

test('process.exit while calls wait on a service and a printer ends the process cleanly', () => {
  const program = path.join(path.dirname(fileURLToPath(import.meta.url)), 'lib', 'exit-while-waiting.mjs');
  for (let run = 0; run < 3; ++run) {
    const ended = spawnSync(process.execPath, [program], { env: process.env, stdio: ['ignore', 'ignore', 'pipe'] });
    assert.deepEqual([ended.status, ended.signal], [0, null], String(ended.stderr).slice(-2000));
  }
});
