// The print road through printkitlink: the registered protocol printer's
// capability, a job of three print images, executePrint, and what the
// simulated printer printed.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { loadAddonNamed } from './lib/addons.mjs';
import { makePhotos, openPrintRoad, printerId, startPrinter } from './lib/printroad.mjs';
import { buildDir } from './lib/workshelf.mjs';

const pk = loadAddonNamed('printkitlink');
const once = (fn, ...args) => new Promise((resolve) => fn(...args, resolve));
const json = async (fn, arg) => JSON.parse(await once(fn, arg));

const { root, base, records, close } = await openPrintRoad(buildDir, pk);
test.after(close);

test('three print images reach the simulated printer as three pages', async () => {
  const photos = makePhotos(buildDir, root, [[120, 80], [80, 120], [100, 100]]);
  assert.equal(await new Promise((r) => pk.initSDK(JSON.stringify({ basePath: base }), r,
    path.join(buildDir, 'lib', 'libprintkit.so'))), '{ "result" : "true" }');
  // The discovery runs; the protocol printer is known from its registration.
  await new Promise((resolve) => pk.startDiscovery('{"time":0}', () => setImmediate(resolve)));
  const list = await json(pk.getRegisteredPrinterList, '');
  assert.ok(list.printers.some((p) => p.printerId === printerId), JSON.stringify(list));
  const id = JSON.stringify({ printerId });
  assert.equal((await json(pk.getCapability, id)).result, 'true');
  const job = await json(pk.createImgJob, JSON.stringify({ printerId, printImage: photos }));
  assert.equal(job.result, 'true', JSON.stringify(job));
  const status = await json(pk.executePrint, JSON.stringify({ jobId: job.jobId }));
  assert.equal(status.isFinished, 'true', JSON.stringify(status));
  assert.equal(status.totalPage, 1);

  const record = JSON.parse(fs.readFileSync(path.join(records, 'job-1', 'record.json'), 'utf8'));
  assert.equal(record.result, 'printed', record.error);
  assert.equal(record.pages.length, 3);
  record.pages.forEach((page, i) =>
    assert.ok(fs.readFileSync(path.join(records, 'job-1', page)).equals(fs.readFileSync(photos[i])), page));
});

test('a large-format printer is found, registered, set up and prints three pages, configured before each', async () => {
  const lfpRecords = path.join(root, 'printed-lfp');
  const lfp = await startPrinter(buildDir, { ...process.env }, lfpRecords,
    { model: 'largeswap', port: 'QVKQNP_10.0.0.9' });
  try {
    const photos = makePhotos(buildDir, root, [[90, 60], [60, 90], [70, 70]]);
    const lfpId = crypto.createHash('md5').update('Orvane LFP-9000').digest('hex');
    const id = JSON.stringify({ printerId: lfpId });
    await new Promise((resolve) => pk.startDiscovery('{"time":0}', () => setImmediate(resolve)));
    assert.equal((await json(pk.addPrinter, id)).result, 'true');
    assert.equal((await json(pk.getCapability, id)).result, 'true');
    const settings = { printerId: lfpId, size: 34, media: 15, borderless: 1, colorMode: 1, inputbinid: 40, copies: 1,
      renderingResolution: 2 };
    assert.deepEqual(await json(pk.setCurrentImgSettings, JSON.stringify(settings)), { result: 'true' });
    assert.equal((await json(pk.getCurrentImgSettings, id)).inputbinid, 40);
    const job = await json(pk.createImgJob, JSON.stringify({ printerId: lfpId, printImage: photos }));
    assert.equal(job.result, 'true', JSON.stringify(job));
    const status = await json(pk.executePrint, JSON.stringify({ jobId: job.jobId }));
    assert.equal(status.isFinished, 'true', JSON.stringify(status));

    const folder = fs.readdirSync(lfpRecords).find((n) => n.startsWith('job-'));
    const record = JSON.parse(fs.readFileSync(path.join(lfpRecords, folder, 'record.json'), 'utf8'));
    assert.equal(record.result, 'printed', record.error);
    const ops = record.commands.map((c) => c.operation)
      .filter((op) => op !== 'SetPageConfiguration' && op !== 'SetJobConfiguration');
    assert.deepEqual(ops, ['StartJob', 'SetConfiguration', 'SendData', 'SetConfiguration', 'SendData',
      'SetConfiguration', 'SendData', 'EndJob']);
    record.pages.forEach((page, i) =>
      assert.ok(fs.readFileSync(path.join(lfpRecords, folder, page)).equals(fs.readFileSync(photos[i])), page));
  } finally {
    lfp.kill('SIGTERM');
    await new Promise((resolve) => lfp.on('exit', resolve));
  }
});
