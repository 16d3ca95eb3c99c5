// A library with execute and freeReturnValue only.
import assert from 'node:assert/strict';
import test from 'node:test';

import { loadAddon, promised, stubPath } from './lib/workshelf.mjs';

const addon = loadAddon();
const ws = promised(addon);

test('missing exports answer with the add-on texts and the library stays usable', async () => {
  assert.equal(await ws.initialize('{}', stubPath('partial')),
    '{ "errorCode" : "0001", "errorMessage" : "Init error. Func not found" }');
  assert.equal(await ws.execute('x', 'p'), 'stub:x:p');
  assert.equal(await new Promise((r) => addon.execute('x', undefined, r)), 'stub:x:undefined');
  assert.equal(await new Promise((r) => addon.execute(42, 7, r)), 'stub:42:7');
  assert.equal(await ws.execute('null', ''), '', 'a null answer is the empty text');
  assert.equal(await ws.terminate(), '{ "result" : "false", "code" : 2099, "message" : "Terminate error" }');
  assert.equal(await ws.execute('y', ''), 'stub:y:');
  assert.equal(await ws.initialize('{}', stubPath('partial')), '{}');
});
