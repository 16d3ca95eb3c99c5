// terminate while network commands keep coming: it refuses the new ones,
// ends the ones waiting on the service, and answers while the service still
// holds every request it was sent.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { makeAuthority, patientContentSettings, startHeldServices, trustAuthority } from './lib/network.mjs';
import { freshDataRoot, libraryPath, loadAddon, promised } from './lib/workshelf.mjs';

const ws = promised(loadAddon());
const NOT_LOADED = '{ "errorCode" : "0002", "errorMessage" : "DLL Not Loaded." }';
const CANCELLED = '10211003';

test('terminate does not wait behind six loops of downloads from a service that holds them', async () => {
  const root = freshDataRoot();
  const authority = makeAuthority(fs.mkdtempSync(path.join(root, 'ca-')));
  trustAuthority(root, authority);
  const services = await startHeldServices(fs.mkdtempSync(path.join(root, 'tether-')), authority);
  try {
    const base = `https://127.0.0.1:${services.port}`;
    await ws.initialize(JSON.stringify(patientContentSettings(base, 'terminate-test')), libraryPath);
    assert.equal(JSON.parse(await ws.execute('networkInitialize', '{}')).kavo, true);

    // Each loop sends its next download as soon as the last one answered, a
    // few rounds at most; the service answers none while the test holds on.
    const url = `${base}/probe/held?ms=4000`;
    const served = [];
    const loop = async () => {
      const answers = [];
      for (let round = 0; round < 3 && answers.at(-1) !== NOT_LOADED; ++round) {
        const answer = await ws.execute('getHttpContent', JSON.stringify({ url }));
        if (answer !== NOT_LOADED && !answer.includes(CANCELLED)) served.push(answer);
        answers.push(answer);
      }
      return answers;
    };
    const loops = Array.from({ length: 6 }, loop);
    assert.ok(services.arrived());  // one download waits on the service

    // A second terminate asked meanwhile answers once the first has unloaded.
    const [first, second] = await Promise.all([ws.terminate(), ws.terminate()]);
    assert.deepEqual(served, [], 'terminate answered only after the service let go');
    assert.deepEqual([first, second], ['{ "result" : "true" }', '{ "result" : "true" }']);
    services.release();
    for (const answers of await Promise.all(loops)) {
      // Cancelled while waiting, then refused; never a file from the service.
      assert.equal(answers.at(-1), NOT_LOADED, answers.join(' | '));
      for (const answer of answers.slice(0, -1)) assert.equal(JSON.parse(answer).errorCode, CANCELLED, answer);
    }
    assert.equal(await ws.execute('getHttpContent', JSON.stringify({ url })), NOT_LOADED);
  } finally {
    services.stop();
  }
});
