// A library with initialize and freeReturnValue only.
import assert from 'node:assert/strict';
import test from 'node:test';

import { loadAddon, promised, stubPath } from './lib/workshelf.mjs';

const ws = promised(loadAddon());

test('a library without execute and term', async () => {
  assert.equal(await ws.initialize('{}', stubPath('bare')), '{"stub":true}');
  assert.equal(await ws.execute('x', '{}'),
    '{ "errorCode" : "0002", "errorMessage" : "excute func not found" }');
  assert.equal(await ws.terminate(), '{ "result" : "false", "code" : 2099, "message" : "Terminate error" }');
  assert.equal(await ws.execute('x', '{}'),
    '{ "errorCode" : "0002", "errorMessage" : "excute func not found" }');
});
