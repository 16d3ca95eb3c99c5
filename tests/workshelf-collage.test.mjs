// The collage, splitter and status monitor commands through the real add-on.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { forgetStarts, installSpooler, recordedStarts, samplePhotos } from './lib/standins.mjs';
import { freshDataRoot, libraryPath, loadAddon, promised } from './lib/workshelf.mjs';

const ok = '{ "result" : "true"}';

test('a collage of five photos, the tiles of a split and the sample printer\'s monitor', async () => {
  const root = freshDataRoot();
  const ws = promised(loadAddon());
  let record;
  try {
    await ws.initialize(JSON.stringify({ applicationName: 'T' }), libraryPath);
    // Before any print the engine has no inner size to lay out into: refused, and the host lives.
    const refused = '{"errorCode":"10019999","errorMessage":"Unexpected exception" }';
    assert.equal(await ws.execute('setCollageType', '{"collageType":8}'), ok);
    assert.equal(await ws.execute('initializeCollagePrint', '{"landscape":true,"printWidth":100,"printHeight":100}'), refused);
    assert.equal(await ws.execute('addCollageImage', JSON.stringify(samplePhotos[0])), refused);
    assert.equal(await ws.execute('calculateCollageLayoutWithCheckResult', '{"retryCnt":0}'), refused);
    const layout = async () => {
      assert.equal(await ws.execute('setCollageType', '{"collageType":8}'), ok);
      assert.equal(await ws.execute('initializeCollagePrint', '{"landscape":true,"printWidth":3000,"printHeight":2000}'), ok);
      for (const p of samplePhotos) assert.equal(await ws.execute('addCollageImage', JSON.stringify(p)), ok);
      assert.equal(await ws.execute('calculateCollageLayoutWithCheckResult', '{"retryCnt":0}'), ok);
      return Promise.all(samplePhotos.map(async (p) => JSON.parse(await ws.execute('getCollageLayout', `{"imgId":${p.imgId}}`))));
    };
    const placed = await layout();
    // Gap-free: with the 4-pixel seams taken back the pictures fill their box.
    const box = { l: Math.min(...placed.map((p) => p.x - 4)), t: Math.min(...placed.map((p) => p.y - 4)),
      r: Math.max(...placed.map((p) => p.x + p.width + 4)), b: Math.max(...placed.map((p) => p.y + p.height + 4)) };
    const area = placed.reduce((sum, p) => sum + (p.width + 8) * (p.height + 8), 0);
    assert.equal(area, (box.r - box.l) * (box.b - box.t));
    assert.equal(placed[2].rotation, 90);

    const png = path.join(root, 'big.png');
    const header = Buffer.alloc(33);
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]).copy(header);
    header.write('IHDR', 12);
    header.writeUInt32BE(2000, 16);
    header.writeUInt32BE(1000, 20);
    fs.writeFileSync(png, header);
    const split = JSON.parse(await ws.execute('splitPNG',
      JSON.stringify({ width: 1000, height: 500, oneBlockSize: 400, overlap: 10, aspectflag: 1, path: png })));
    assert.equal(split.result, 'true');
    assert.deepEqual(split.splitImageDataList.map((t) => [t.x, t.y, t.width, t.height]),
      [[0, 0, 333, 250], [323, 0, 343, 250], [656, 0, 344, 250], [0, 240, 333, 260], [323, 240, 343, 260], [656, 240, 344, 260]]);

    let spooler;
    ({ spooler, record } = installSpooler(root));
    assert.equal(await ws.execute('startStatusMonitor', '{"printerName":"Orvane PX-AB"}'), '{"result":true}');
    const [start] = await recordedStarts(record, 1);
    assert.deepEqual(start.args.slice(1), [path.join(spooler, 'drivers/PXAB/QVMSMAB.dll') + ',StatusMonitorEntryPoint',
      `IP_192.168.0.10;Orvane PX-AB;${path.join(spooler, 'drivers/PXAB/PXAB.DAT')};0`]);
    assert.equal(await ws.execute('checkExistKwix', ''), 'notExistApp');
    assert.equal(await ws.execute('launchApplication', '{"appId":"Kwix_Studio","printerName":"Orvane PX-AB"}'), 'NotFound');
    await ws.terminate();
  } finally {
    if (record) forgetStarts(record);
    fs.rmSync(root, { recursive: true, force: true });
  }
});
