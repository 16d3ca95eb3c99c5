// A host of the analytics client exits right after it queued hits: through
// beaconcall, and through the data manager's add-on with and without its
// terminate. The process ends with status 0 and every hit is on disk.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { buildDir } from './lib/workshelf.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// A hung exit fails the run instead of holding the suite.
const kBound = { timeout: 60000, encoding: 'utf8' };

// The files in the one measurement folder below `root` (usagebeacon.ini and the log aside).
function savedHits(root) {
  const folders = fs.readdirSync(root).filter((name) => /^[0-9a-f]{32}$/.test(name));
  assert.equal(folders.length, 1, fs.readdirSync(root).join(' '));
  return fs.readdirSync(path.join(root, folders[0])).filter((name) => /^\d+$/.test(name));
}

test('beaconcall exits cleanly after queueing a page view, which is then on disk', () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'beacon-exit-'));
  const beaconcall = path.join(buildDir, 'bin', 'beaconcall');
  try {
    for (let run = 1; run <= 6; ++run) {
      const verbs = run % 2 ? ['pageview', 'Top'] : ['event', 'print', 'start'];
      const done = spawnSync(beaconcall, ['--root', root, ...verbs],
        { ...kBound, env: { ...process.env, BEACONCALL_API_SECRET: 'exit-secret' } });
      assert.equal(done.status, 0, `run ${run}: ${done.signal ?? ''} ${done.stderr}`);
      assert.match(done.stdout, /queued/);
      assert.equal(savedHits(root).length, run);
    }
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('a script that sends page views through the data manager and ends exits with status 0', () => {
  const host = path.join(here, 'lib', 'sendga-host.mjs');
  const kHits = 20;
  for (let run = 1; run <= 10; ++run) {
    const terminate = run % 2 === 0;
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'beacon-host-'));
    try {
      const done = spawnSync(process.execPath, [host, root, String(kHits), terminate ? 'terminate' : 'exit'],
        { ...kBound, env: { ...process.env, ORVANE_BUILD_DIR: buildDir } });
      assert.equal(done.status, 0, `run ${run} (${terminate ? 'terminate' : 'exit'}): ${done.signal ?? ''} ${done.stderr}`);
      assert.equal(savedHits(path.join(root, 'data', 'Orvane', 'App', 'ga')).length, kHits);
    } finally {
      fs.rmSync(root, { recursive: true, force: true });
    }
  }
});
