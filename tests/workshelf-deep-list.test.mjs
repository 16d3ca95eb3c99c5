// A content list nested far beyond the readers' bound, through the add-on
// against the stand-in services: the data manager answers it as a list it
// cannot read, stays up, and serves the next request.
import assert from 'node:assert/strict';
import test from 'node:test';

import { startTrustedServices } from './lib/network.mjs';
import { freshDataRoot, libraryPath, loadAddon, promised, setLocale } from './lib/workshelf.mjs';

const ws = promised(loadAddon());

test('a list nested 100,000 levels deep is an empty list and the next list still comes', async () => {
  const root = freshDataRoot();
  setLocale('ja_JP.UTF-8');
  const services = await startTrustedServices(root);
  try {
    const { base } = services;
    const settings = { applicationName: 'App', appVersion: '1.2.0', userAgent: 'deep-list-test',
      kavoServer: `${base}/content/info/deep`, kavoRetryCount: 0, kavoRetryInterval: 10, kavoConnectionTimeout: 2000 };
    await ws.initialize(JSON.stringify(settings), libraryPath);
    assert.equal(JSON.parse(await ws.execute('networkInitialize', '{}')).kavo, true);

    const deep = JSON.parse(await ws.execute('getKavoTemplateList', '{"typeList":"deep","lastUpdate":0}'));
    assert.deepEqual(deep.content_list, []);
    const next = JSON.parse(await ws.execute('getKavoTemplateList', '{"typeList":"template","lastUpdate":0}'));
    assert.ok(next.content_list.length > 0);
    assert.equal(await ws.terminate(), '{ "result" : "true" }');
  } finally {
    services.child.kill();
  }
});
