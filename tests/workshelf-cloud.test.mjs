// The data manager's cloud and measurement commands through the add-on only,
// against the stand-in account, cloud-storage and measurement services over
// HTTPS with a certificate authority made here.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { getJson, makeAuthority, recorded, sealDeployment, standInSettings, startServices, trustAuthority } from './lib/network.mjs';
import { buildDir, freshDataRoot, libraryPath, loadAddon, promised } from './lib/workshelf.mjs';

const ws = promised(loadAddon());

// Posts what the analytics client kept in `folder`, with one hit of its own,
// and answers the bodies of the hits the stand-in at `base` took.
async function sendKeptHits(folder, settings, base, ca) {
  execFileSync(path.join(buildDir, 'bin', 'beaconcall'),
    ['--root', folder, '--id', settings.mesaurementId, 'pageview', 'After restart', 'dispatch', '10000'],
    { env: { ...process.env, BEACONCALL_API_SECRET: settings.apiSecret }, stdio: 'ignore' });
  return (await getJson(`${base}/mp/hits`, ca)).hits.map((h) => JSON.stringify(h.body));
}

test('a cloud photo comes down and a page view reaches the measurement service', async () => {
  const root = freshDataRoot();
  const authority = makeAuthority(fs.mkdtempSync(path.join(root, 'ca-')));
  trustAuthority(root, authority);
  const photo = path.join(root, 'cloud-photo.jpg');
  fs.writeFileSync(photo, Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 0xff, 0xd9]));
  const record = path.join(root, 'record.jsonl');
  const deployment = sealDeployment(root, 'https://127.0.0.1:1');
  const services = await startServices(['--port', '0', '--tls', authority.cert, authority.key, '--record', record,
    '--account', deployment.settings, deployment.key, '--cloud-photo', photo]);
  try {
    const base = `https://127.0.0.1:${services.port}`;
    sealDeployment(root, base);
    // The analytics client keeps its settings in the data manager's "ga" folder.
    const beacon = path.join(root, 'data', 'Orvane', 'App', 'ga');
    fs.mkdirSync(beacon, { recursive: true });
    fs.writeFileSync(path.join(beacon, 'usagebeacon.ini'), `[Service]\r\nCollectionUrl=${base}\r\n`);
    const settings = { applicationName: 'App', appVersion: '1.2.0', userAgent: 'cloud-test',
      mesaurementId: 'G-STANDIN', apiSecret: 'stand-in-secret', ...standInSettings(base) };
    await ws.initialize(JSON.stringify(settings), libraryPath);
    const started = JSON.parse(await ws.execute('networkInitialize', '{}'));
    assert.equal(started.nimbo, true, JSON.stringify(started));
    assert.ok(recorded(record, '/auth/oauth2/clients').length > 0, 'the device registered');

    const services_ = JSON.parse(await ws.execute('getCloudServiceList', '{}'));
    const sid = services_.services[0].sid;
    const page = JSON.parse(await ws.execute('getCloudDataList', JSON.stringify({ service: sid, entryId: 'root', pageNo: 1 })));
    const entry = page.children.find((c) => c.mimeType === 'image/jpeg');
    assert.ok(entry, JSON.stringify(page));
    const got = JSON.parse(await ws.execute('getCloudContent', JSON.stringify({ service: sid, entryId: entry.entryId,
      datetime: Number(entry.datetime), mimeType: entry.mimeType })));
    assert.deepEqual(fs.readFileSync(got.path), fs.readFileSync(photo));
    assert.equal(got.originalUri, entry.entryId);

    // With the user's consent a screen view is kept for the analytics client's
    // next dispatch (its timer fires two minutes on); a later process that
    // sends with the same measurement id posts it, as after a restart.
    await ws.execute('setPreferences', '{"key":"canResearchUsageStatus","value":"true"}');
    await ws.execute('setPreferences', '{"key":"stopCollect","value":"false"}');
    assert.equal(await ws.execute('sendGA', '{"type":"screen","screenName":"Top"}'), '{}');
    assert.equal(await ws.terminate(), '{ "result" : "true" }');
    const hits = await sendKeptHits(path.join(root, 'data', 'Orvane', 'App', 'ga'), settings, base, authority.ca);
    assert.equal(hits.length, 2, JSON.stringify(hits));
    assert.ok(hits.some((h) => /Top/.test(h)), JSON.stringify(hits));
  } finally {
    services.child.kill();
  }
});
