// The data manager's network commands through the add-on only, against the
// stand-in services over HTTPS with a certificate authority made here.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { startTrustedServices } from './lib/network.mjs';
import { dataRootOf, freshDataRoot, libraryPath, loadAddon, promised, setLocale } from './lib/workshelf.mjs';

const ws = promised(loadAddon());

test('templates and files come down through the content connector, the proxy pair stays sealed', async () => {
  const root = freshDataRoot();
  // The stand-in's lists are cut for the Japanese area and language.
  setLocale('ja_JP.UTF-8');
  const services = await startTrustedServices(root);
  try {
    const { base } = services;
    const settings = {
      applicationName: 'App', appVersion: '1.2.0', userAgent: 'network-test',
      kavoServer: `${base}/content/info/standard`, kavoRetryCount: 0, kavoRetryInterval: 10,
      kavoConnectionTimeout: 2000, nimboRetryCount: 0, nimboRetryInterval: 10, nimboConnectionTimeout: 2000,
    };
    await ws.initialize(JSON.stringify(settings), libraryPath);
    const started = JSON.parse(await ws.execute('networkInitialize', '{}'));
    assert.equal(started.kavo, true);
    assert.equal(started.needsProxyAuth, false);

    const kinds = JSON.parse(await ws.execute('getAllTypeContentDownload', '{}'));
    assert.ok(kinds.list_type_content.includes('template'));
    const list = JSON.parse(await ws.execute('getKavoTemplateList', '{"typeList":"template","lastUpdate":0}'));
    assert.ok(list.content_list.length > 0);
    const url = list.content_list[0].content_url;
    const got = JSON.parse(await ws.execute('downloadTemplate', JSON.stringify({ url })));
    assert.equal(path.basename(got.path), path.basename(new URL(url).pathname));
    assert.ok(fs.statSync(got.path).size > 0);

    const hostile = JSON.parse(await ws.execute('downloadTemplate', JSON.stringify({ url: `${base}/content/packages/..` })));
    assert.ok(hostile.errorCode || path.basename(hostile.path) !== '..');

    const password = 'p"w\\node-77q';
    assert.equal(await ws.execute('saveProxyPassword', JSON.stringify({ name: 'proxy-user', password })), '{}');
    const prefs = fs.readFileSync(path.join(dataRootOf(root, 'App'), 'Preferences', 'preference.json'), 'utf8');
    assert.ok(!prefs.includes('77q') && !prefs.includes('proxy-user'));
    await ws.execute('networkInitialize', '{}');
    assert.deepEqual(JSON.parse(await ws.execute('getProxyPassword', '{}')), { name: 'proxy-user', password });
    assert.equal(await ws.execute('saveProxyPassword', '{"name":"","password":""}'), '{}');

    assert.equal(await ws.execute('sendGA', '{"type":"screen","screenName":"Top"}'), '{}');
    assert.equal(await ws.execute('removeCollectedGAData', '{}'), '{}');
    assert.equal(await ws.terminate(), '{ "result" : "true" }');
  } finally {
    services.child.kill();
  }
});
