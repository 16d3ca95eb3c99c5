// terminate while forwarded calls are still inside the library.
import assert from 'node:assert/strict';
import test from 'node:test';

import { loadAddon, promised, stubPath } from './lib/workshelf.mjs';

const ws = promised(loadAddon());

test('terminate waits until no call is inside the library before unloading it', async () => {
  assert.equal(await ws.initialize('{}', stubPath('slow')), '{}');
  const order = [];
  const slow = [1, 2, 3].map((i) => ws.execute('sleep', '300').then((a) => order.push(`sleep${i}:${a}`)));
  await new Promise((r) => setTimeout(r, 50));  // the sleeps are inside the library now
  const unloaded = ws.terminate().then((a) => order.push(`terminate:${a}`));
  await Promise.all([...slow, unloaded]);
  // A call that was inside the library finishes its work (it would crash after an
  // unload); one that a busy pool had not started yet finds no library. The order
  // of the callbacks on the main loop says nothing about the order of the workers.
  assert.ok(order.includes('terminate:{ "result" : "true" }'), order.join(' | '));
  const sleeps = order.filter((entry) => entry.startsWith('sleep'));
  assert.equal(sleeps.length, 3);
  assert.ok(sleeps.some((entry) => /^sleep\d:done:sleep$/.test(entry)), order.join(' | '));
  for (const entry of sleeps) {
    assert.match(entry, /^sleep\d:(done:sleep|\{ "errorCode" : "0002", "errorMessage" : "DLL Not Loaded." \})$/);
  }
  assert.equal(await ws.execute('sleep', '0'), '{ "errorCode" : "0002", "errorMessage" : "DLL Not Loaded." }');
});
