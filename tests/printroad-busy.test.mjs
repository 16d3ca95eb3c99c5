// The rest of printkitlink while a print job is being handed to a printer
// that takes its time: other calls, printer requests included, are answered
// meanwhile, though the requests queued behind the job fill Node's pool.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { loadAddonNamed } from './lib/addons.mjs';
import { makePhotos, printerId, startPrintRoad } from './lib/printroad.mjs';
import { buildDir } from './lib/workshelf.mjs';

const pk = loadAddonNamed('printkitlink');
const call = (fn, ...args) => new Promise((resolve) => fn(...args, resolve));
const json = async (fn, arg) => JSON.parse(await call(fn, arg));

const { root, base, records, printer } = await startPrintRoad(buildDir, 'printroad-busy-');
test.after(async () => {
  printer.kill('SIGCONT');
  await call(pk.termSDK, '{}');
  printer.kill('SIGTERM');
  await new Promise((resolve) => printer.on('exit', resolve));
  fs.rmSync(root, { recursive: true, force: true });
});

test('calls are answered while a job waits for its printer to take it', async () => {
  assert.equal(await new Promise((r) => pk.initSDK(JSON.stringify({ basePath: base }), r,
    path.join(buildDir, 'lib', 'libprintkit.so'))), '{ "result" : "true" }');
  assert.equal((await json(pk.getRegisteredPrinterList, '')).result, 'true');
  assert.equal((await json(pk.getCapability, JSON.stringify({ printerId }))).result, 'true');
  const photos = makePhotos(buildDir, root, [[120, 80], [80, 120]]);
  const job = await json(pk.createImgJob, JSON.stringify({ printerId, printImage: photos }));
  assert.equal(job.result, 'true', JSON.stringify(job));

  // The printer stops taking anything until it is let go: after the other
  // calls answered, or, when they wait for the job, after a bound.
  printer.kill('SIGSTOP');
  const order = [];
  let letGo;
  const bound = new Promise((resolve) => { letGo = setTimeout(resolve, 5000); });
  const printed = call(pk.executePrint, JSON.stringify({ jobId: job.jobId }))
    .then((answer) => { order.push('job'); return JSON.parse(answer); });
  const others = Promise.all([
    ...[1, 2, 3].map(() => json(pk.getRegisteredPrinterNumber, '')),
    json(pk.getVersion, '')]).then((answers) => { order.push('others'); return answers; });
  await Promise.race([others, bound]);
  clearTimeout(letGo);
  printer.kill('SIGCONT');

  const answers = await others;
  answers.slice(0, 3).forEach((a) => assert.equal(a.number, 1, JSON.stringify(a)));
  assert.equal(answers[3].result, 'true');
  const status = await printed;
  assert.deepEqual(order, ['others', 'job'], 'the other calls waited for the printer');
  assert.equal(status.isFinished, 'true', JSON.stringify(status));
  const record = JSON.parse(fs.readFileSync(path.join(records, 'job-1', 'record.json'), 'utf8'));
  assert.equal(record.result, 'printed', record.error);
  assert.equal(record.pages.length, 2);
});
