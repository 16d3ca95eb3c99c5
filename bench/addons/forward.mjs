// The cost of one forwarded printkitlink call (getVersion: a worker of the
// pool calls the print SDK and the answer comes back to a callback) beside a
// Node-API call that queues a work item doing nothing and calls back. Batches
// of each side alternate, so that a change of load falls on both; the median
// of the batches counts.
//   usage: node bench/addons/forward.mjs [--help]   (ORVANE_BUILD_DIR: the build, default build/release)
//   BENCH_BATCHES  batches of each side (default 15); BENCH_CALLS  calls per batch (default 2000)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

if (process.argv.includes('--help') || process.argv.includes('-h')) {
  console.log('usage: node bench/addons/forward.mjs [--help]\n' +
    'Times one forwarded printkitlink call beside a Node-API call that does nothing and prints\n' +
    'the medians, the ratio no-op/forwarded (at least 0.50x: at most twice the no-op) and the\n' +
    'sync no-op call for scale. ORVANE_BUILD_DIR names the build (default build/release).');
  process.exit(0);
}

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const buildDir = process.env.ORVANE_BUILD_DIR || path.join(repo, 'build', 'release');
const require = createRequire(import.meta.url);
const pk = require(path.join(buildDir, 'addons', 'printkitlink.node'));
const noop = require(path.join(buildDir, 'bench', 'noop_bench_addon.node'));
const batches = Number(process.env.BENCH_BATCHES) || 15;
const calls = Number(process.env.BENCH_CALLS) || 2000;

// The print SDK keeps its files under a fresh home, not the user's.
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'forward-bench-'));
process.env.HOME = root;
process.env.XDG_DATA_HOME = path.join(root, 'data');
process.on('exit', () => fs.rmSync(root, { recursive: true, force: true }));

const forwarded = (done) => pk.getVersion('', done);
const later = (done) => noop.nothingLater(done);

// `calls` calls one after the other; µs per call.
function batch(call) {
  return new Promise((resolve) => {
    let left = calls;
    const start = process.hrtime.bigint();
    const next = () => {
      if (left-- === 0) resolve(Number(process.hrtime.bigint() - start) / 1e3 / calls);
      else call(next);
    };
    next();
  });
}
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const started = await new Promise((resolve) =>
  pk.initSDK(JSON.stringify({ basePath: path.join(root, 'sdk') }), resolve, path.join(buildDir, 'lib', 'libprintkit.so')));
if (JSON.parse(started).result !== 'true') {
  console.log(`forwarded printkitlink call: the print SDK did not start: ${started}`);
  process.exit(1);
}
const answer = JSON.parse(await new Promise((resolve) => forwarded(resolve)));
if (answer.result !== 'true') {
  console.log(`forwarded printkitlink call: getVersion failed: ${JSON.stringify(answer)}`);
  process.exit(1);
}

await batch(forwarded);  // warm-up of both sides
await batch(later);
const ours = [], peer = [];
for (let i = 0; i < batches; ++i) {
  ours.push(await batch(forwarded));
  peer.push(await batch(later));
}
let sync = Infinity;
for (let i = 0; i < batches; ++i) {
  const start = process.hrtime.bigint();
  for (let j = 0; j < calls; ++j) noop.nothing();
  sync = Math.min(sync, Number(process.hrtime.bigint() - start) / 1e3 / calls);
}
await new Promise((resolve) => pk.termSDK('{}', resolve));

const spread = (v) => {
  const mean = v.reduce((a, b) => a + b, 0) / v.length;
  return Math.sqrt(v.reduce((a, b) => a + (b - mean) ** 2, 0) / v.length) / mean * 100;
};
const o = median(ours), p = median(peer);
console.log(`${'call'.padEnd(34)} ${'printkitlink'.padStart(12)} ${'peer'.padEnd(20)} ${'peer time'.padStart(10)} ` +
  `${'ratio'.padStart(7)} ${'spread'.padStart(7)}`);
console.log(`${'one forwarded call (getVersion)'.padEnd(34)} ${o.toFixed(2).padStart(9)} µs ` +
  `${'Node-API no-op (async)'.padEnd(20)} ${p.toFixed(2).padStart(7)} µs ${(p / o).toFixed(2).padStart(6)}x ` +
  `${Math.max(spread(ours), spread(peer)).toFixed(1).padStart(6)}%`);
console.log(`(median of ${batches} alternating batches of ${calls} calls one after the other; ` +
  `a synchronous Node-API call that does nothing takes ${(sync * 1e3).toFixed(0)} ns)`);
