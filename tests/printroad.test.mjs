// The print road through printkitlink: the registered protocol printer's
// capability, a job of three print images, executePrint, and what the
// simulated printer printed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { loadAddonNamed } from './lib/addons.mjs';
import { installPrintSpooler, makePhotos, printerId, registerPrinter, startPrinter } from './lib/printroad.mjs';
import { buildDir } from './lib/workshelf.mjs';

const pk = loadAddonNamed('printkitlink');
const once = (fn, ...args) => new Promise((resolve) => fn(...args, resolve));
const json = async (fn, arg) => JSON.parse(await once(fn, arg));

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'printroad-'));
installPrintSpooler(root, buildDir);
process.env.HOME = root;
process.env.XDG_DATA_HOME = path.join(root, 'data');
const base = path.join(root, 'sdk');
registerPrinter(base, printerId);
const records = path.join(root, 'printed');
const printer = await startPrinter(buildDir, { ...process.env }, records);
test.after(async () => {
  await once(pk.termSDK, '{}');
  printer.kill('SIGTERM');
  await new Promise((resolve) => printer.on('exit', resolve));
  fs.rmSync(root, { recursive: true, force: true });
});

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
