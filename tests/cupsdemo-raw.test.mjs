// The demo's road through a private CUPS: a photo to the IPP Everywhere
// printer and a job of printer commands by the raw queue to the simulated
// printer, each leaving what was printed to look at.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { buildDir } from './lib/workshelf.mjs';

const repo = path.join(path.dirname(new URL(import.meta.url).pathname), '..');
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'cupsdemo-raw-'));
test.after(() => fs.rmSync(root, { recursive: true, force: true }));

test('printer commands reach the simulated printer through the raw queue, and its sheets are kept', () => {
  const photo = path.join(root, 'photo.jpg');
  execFileSync(path.join(buildDir, 'testbed', 'bin', 'photomake'), [photo, '600', '400']);
  // A two-page job of printer commands as the print SDK sent it to the simulated printer.
  const job = path.join(repo, 'testbed', 'printer', 'fuzz', 'corpus', 'raw_job_fuzz', 'job-1');
  const out = path.join(root, 'out');
  const run = spawnSync(path.join(buildDir, 'testbed', 'bin', 'cupsdemo'), ['--raw', job, out, photo],
    { encoding: 'utf8', timeout: 120000, env: { ...process.env, HOME: root } });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /^raw job of \d+ bytes to "Orvane PX-101 \(CUPS\)" \(queue Sim_Printer\): printed, the simulated printer: printed$/m);
  assert.ok(fs.statSync(path.join(out, 'page-1.png')).size > 0);
  const record = JSON.parse(fs.readFileSync(path.join(out, 'raw', 'record.json'), 'utf8'));
  assert.equal(record.result, 'printed');
  assert.equal(record.sheets.length, 2);
  for (const sheet of record.sheets) assert.ok(fs.statSync(path.join(out, 'raw', sheet)).size > 0, sheet);
});
