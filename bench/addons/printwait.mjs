// How long an unrelated printkitlink call (getVersion) waits behind a running
// print job. The simulated printer is stopped while the job is handed to it,
// as a printer that takes its time would be; three printer requests queued
// behind the job take the rest of Node's four pool threads; getVersion comes
// last. The printer goes on after BENCH_HOLD_MS; each round prints the wait of
// getVersion and of the job, and the medians close the run.
//   usage: node bench/addons/printwait.mjs [--help]   (ORVANE_BUILD_DIR: the build, default build/release)
//   BENCH_ROUNDS  rounds (default 5); BENCH_HOLD_MS  how long the printer takes the job (default 2000)
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { makePhotos, printerId, startPrintRoad } from '../../tests/lib/printroad.mjs';

if (process.argv.includes('--help') || process.argv.includes('-h')) {
  console.log('usage: node bench/addons/printwait.mjs [--help]\n' +
    'Prints how long getVersion waits behind a print job whose printer takes BENCH_HOLD_MS to take it,\n' +
    'with three printer requests queued behind the job. ORVANE_BUILD_DIR names the build (default\n' +
    'build/release); BENCH_ROUNDS rounds (default 5).');
  process.exit(0);
}

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const buildDir = process.env.ORVANE_BUILD_DIR || path.join(repo, 'build', 'release');
const rounds = Number(process.env.BENCH_ROUNDS) || 5;
const holdMs = Number(process.env.BENCH_HOLD_MS) || 2000;
const require = createRequire(import.meta.url);
const pk = require(path.join(buildDir, 'addons', 'printkitlink.node'));

const { root, base, printer } = await startPrintRoad(buildDir, 'printwait-bench-');
const finish = (code) => {
  printer.kill('SIGCONT');
  printer.kill('SIGTERM');
  fs.rmSync(root, { recursive: true, force: true });
  process.exit(code);
};

const call = (fn, ...args) => new Promise((resolve) => fn(...args, resolve));
const json = async (fn, arg) => JSON.parse(await call(fn, arg));
const ms = (since) => Number(process.hrtime.bigint() - since) / 1e6;
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const started = await new Promise((resolve) =>
  pk.initSDK(JSON.stringify({ basePath: base }), resolve, path.join(buildDir, 'lib', 'libprintkit.so')));
const id = JSON.stringify({ printerId });
if (JSON.parse(started).result !== 'true' || (await json(pk.getRegisteredPrinterList, '')).result !== 'true' ||
    (await json(pk.getCapability, id)).result !== 'true') {
  console.log(`printwait: the print SDK or its printer did not start: ${started}`);
  finish(1);
}
const photos = makePhotos(buildDir, root, [[640, 480], [480, 640], [600, 600]]);

const versionWaits = [];
const jobTimes = [];
for (let round = 1; round <= rounds; ++round) {
  const job = await json(pk.createImgJob, JSON.stringify({ printerId, printImage: photos }));
  if (job.result !== 'true') {
    console.log(`printwait: no job: ${JSON.stringify(job)}`);
    finish(1);
  }
  printer.kill('SIGSTOP');
  const since = process.hrtime.bigint();
  const printed = call(pk.executePrint, JSON.stringify({ jobId: job.jobId }))
    .then((answer) => ({ answer, at: ms(since) }));
  const queued = [1, 2, 3].map(() => call(pk.getRegisteredPrinterNumber, ''));
  const version = call(pk.getVersion, '').then(() => ms(since));
  const hold = setTimeout(() => printer.kill('SIGCONT'), holdMs);
  const waited = await version;
  const done = await printed;
  clearTimeout(hold);
  printer.kill('SIGCONT');
  await Promise.all(queued);
  if (JSON.parse(done.answer).result !== 'true') {
    console.log(`printwait: the job failed: ${done.answer}`);
    finish(1);
  }
  versionWaits.push(waited);
  jobTimes.push(done.at);
  console.log(`round ${round}: getVersion answered after ${waited.toFixed(1)} ms, ` +
    `the job after ${done.at.toFixed(1)} ms`);
}
console.log(`getVersion behind a running job: median ${median(versionWaits).toFixed(1)} ms ` +
  `(the job: median ${median(jobTimes).toFixed(1)} ms, its printer held ${holdMs} ms)`);
await call(pk.termSDK, '{}');
finish(0);
