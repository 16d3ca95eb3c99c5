// terminate while forwarded calls are still inside the library.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { loadAddon, promised, stubPath } from './lib/workshelf.mjs';

const ws = promised(loadAddon());

test('terminate waits until no call is inside the library before unloading it', async () => {
  // A call of "hold" says on one FIFO that it is inside and stays there while
  // the other is held open for writing; both are held from the start.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'guard-'));
  const [inside, hold] = ['inside', 'hold'].map((name) => path.join(folder, name));
  execFileSync('mkfifo', [inside, hold]);
  const [insideFd, holdFd] = [inside, hold].map((fifo) => fs.openSync(fifo, 'r+'));
  process.env.ORVANE_STANDIN_SIGNAL = inside;
  process.env.ORVANE_STANDIN_HOLD = hold;
  assert.equal(await ws.initialize('{}', stubPath('slow')), '{}');
  const order = [];
  const held = [1, 2, 3].map((i) => ws.execute('hold', '').then((a) => order.push(`hold${i}:${a}`)));
  assert.equal(fs.readSync(insideFd, Buffer.alloc(5)), 5);  // one call is inside the library now
  const unloaded = ws.terminate().then((a) => order.push(`terminate:${a}`));
  fs.closeSync(holdFd);
  await Promise.all([...held, unloaded]);
  fs.closeSync(insideFd);
  delete process.env.ORVANE_STANDIN_SIGNAL;
  delete process.env.ORVANE_STANDIN_HOLD;
  fs.rmSync(folder, { recursive: true, force: true });
  // A call that was inside the library finishes its work (it would crash after an
  // unload); one that a busy pool had not started yet finds no library. The order
  // of the callbacks on the main loop says nothing about the order of the workers.
  assert.ok(order.includes('terminate:{ "result" : "true" }'), order.join(' | '));
  const holds = order.filter((entry) => entry.startsWith('hold'));
  assert.equal(holds.length, 3);
  assert.ok(holds.some((entry) => /^hold\d:done:hold$/.test(entry)), order.join(' | '));
  for (const entry of holds) {
    assert.match(entry, /^hold\d:(done:hold|\{ "errorCode" : "0002", "errorMessage" : "DLL Not Loaded." \})$/);
  }
  assert.equal(await ws.execute('hold', ''), '{ "errorCode" : "0002", "errorMessage" : "DLL Not Loaded." }');
});
