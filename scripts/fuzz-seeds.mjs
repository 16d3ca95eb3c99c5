// Makes the seed inputs of the fuzz targets again from the tree's own
// fixtures and tools, into each target's corpus folder (emptied first):
//   node scripts/fuzz-seeds.mjs BUILD_DIR
// BUILD_DIR is a build of any preset (its tools, libprintkit.so, the test
// bed's spooler, printers and simulated printer). The print road runs once as
// a user's session would: a protocol printer and a large-format printer
// served by the simulated printer and a driver-processed printer are found,
// registered and asked for their capabilities, two small photos are printed
// and a layout is saved; the files that leaves in the SDK's folders and the
// spooler's, and every request text it sent, become the seeds, beside the
// fixtures' images, profiles, printer answers and templates and the stand-in
// services' answers. Seeds stay small:
// no file above kMaxSeed bytes is kept.
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { dialogSettings } from '../tests/lib/printimages.mjs';
import { installPrintSpooler, makePhotos, printedStream, printerId, registerPrinter, startPrinter } from '../tests/lib/printroad.mjs';

const tree = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = path.resolve(process.argv[2] ?? path.join(tree, 'build', 'fuzz'));
const kMaxSeed = 64 * 1024;
// The break between the files of one input (platform/fuzz/FuzzFiles.h).
const kFileBreak = '\n--next file--\n';

const corpora = {
  SdkRequestFuzz: 'printkit/fuzz/corpus/SdkRequestFuzz',
  RegistryFilesFuzz: 'printkit/fuzz/corpus/RegistryFilesFuzz',
  PrinterCacheFuzz: 'printkit/fuzz/corpus/PrinterCacheFuzz',
  PrinterRecordFuzz: 'printkit/fuzz/corpus/PrinterRecordFuzz',
  PrinterCapabilityFuzz: 'printkit/fuzz/corpus/PrinterCapabilityFuzz',
  RollStatusFuzz: 'printkit/fuzz/corpus/RollStatusFuzz',
  LayoutStoreFuzz: 'printkit/fuzz/corpus/LayoutStoreFuzz',
  LayoutTextFuzz: 'printkit/fuzz/corpus/LayoutTextFuzz',
  ImageDecodeFuzz: 'printkit/fuzz/corpus/ImageDecodeFuzz',
  ProfileScanFuzz: 'printkit/fuzz/corpus/ProfileScanFuzz',
  EmbeddedProfileFuzz: 'printkit/fuzz/corpus/EmbeddedProfileFuzz',
  CorrectionRequestFuzz: 'printkit/fuzz/corpus/CorrectionRequestFuzz',
  CommandQueryFuzz: 'printkit/vesk/fuzz/corpus_query',
  SpoolerFilesFuzz: 'platform/fuzz/corpus/SpoolerFilesFuzz',
  raw_job_fuzz: 'testbed/printer/fuzz/corpus/raw_job_fuzz',
  imagepress_tile_fuzz: 'addons/imagepress/fuzz/corpus/imagepress_tile_fuzz',
  TileArgumentsFuzz: 'addons/imagepress/fuzz/corpus/TileArgumentsFuzz',
  image_readers_fuzzer: 'workshelf/fuzz/corpus/image_readers_fuzzer',
  svg_check_fuzzer: 'workshelf/fuzz/corpus/svg_check_fuzzer',
  fuzz_xml_calendar: 'workshelf/fuzz/corpus/fuzz_xml_calendar',
  ContentListFuzz: 'contentlink/fuzz/corpus/ContentListFuzz',
  ServerInformationFuzz: 'contentlink/fuzz/corpus/ServerInformationFuzz',
  CloudAnswerFuzz: 'cloudlink/fuzz/corpus/CloudAnswerFuzz',
  AccountAnswerFuzz: 'cloudlink/fuzz/corpus/AccountAnswerFuzz',
};

for (const folder of Object.values(corpora)) {
  fs.rmSync(path.join(tree, folder), { recursive: true, force: true });
  fs.mkdirSync(path.join(tree, folder), { recursive: true });
}
const counts = {};
// The run's temporary folder is named alike in every seed, so that seeds made
// again differ only where the tree's tools changed.
function seed(target, name, bytes) {
  const raw = Buffer.isBuffer(bytes) ? bytes : Buffer.from(bytes);
  const data = Buffer.from(raw.toString('latin1').replaceAll(root, '/tmp/fuzz-seeds'), 'latin1');
  if (data.length > kMaxSeed) return;
  fs.writeFileSync(path.join(tree, corpora[target], name), data);
  counts[target] = (counts[target] ?? 0) + 1;
}
const joined = (...files) => Buffer.concat(files.flatMap((f, i) => (i ? [Buffer.from(kFileBreak), f] : [f])));
const readIf = (file) => (fs.existsSync(file) ? fs.readFileSync(file) : null);
const bin = (name) => path.join(buildDir, 'bin', name);
const testbedBin = (name) => path.join(buildDir, 'testbed', 'bin', name);
const fixture = (...parts) => fs.readFileSync(path.join(tree, ...parts));

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'fuzz-seeds-'));
try {
  await printRoadSeeds(root);
  fixtureSeeds(root);
  await serviceSeeds();
} finally {
  fs.rmSync(root, { recursive: true, force: true });
}
for (const [target, count] of Object.entries(counts)) console.log(`${String(count).padStart(3)} ${corpora[target]}`);

// The print road, as a user's session runs it, and what it leaves behind.
async function printRoadSeeds(top) {
  const printRoot = path.join(top, 'print');
  installPrintSpooler(printRoot, buildDir);
  const spooler = path.join(printRoot, 'spooler');
  const printers = JSON.parse(fs.readFileSync(path.join(spooler, 'printers.json'), 'utf8'));
  printers.printers.push({ name: 'Orvane PX-910', portName: 'USB910', driverName: 'Orvane PX-910 Series' });
  printers.printers.push({ name: 'Orvane LFP-9000 (QVKQ)', portName: 'QVKQNP_10.0.0.9', driverName: 'Orvane LFP-9000 Series' });
  fs.writeFileSync(path.join(spooler, 'printers.json'), JSON.stringify(printers, null, 2));
  const env = { ...process.env, HOME: printRoot, XDG_DATA_HOME: path.join(printRoot, 'data') };
  const base = path.join(printRoot, 'sdk');
  registerPrinter(base, printerId);
  const photos = makePhotos(buildDir, printRoot, [[48, 32], [32, 40]]);
  const thumbnail = path.join(printRoot, 'thumb.jpg');
  fs.copyFileSync(photos[0], thumbnail);
  const large = md5('Orvane LFP-9000 (QVKQ)');
  const driven = md5('Orvane PX-910');

  const requests = [];
  const pkcall = (calls) => {
    for (const [name, text] of calls) if (text !== undefined) requests.push([name, text]);
    const out = execFileSync(bin('pkcall'), [path.join(buildDir, 'lib', 'libprintkit.so'), ...calls.flat()],
      { env, encoding: 'utf8' });
    if (process.env.FUZZ_SEEDS_SHOW) console.error(out);
    return out.trimEnd().split('\n');
  };
  const records = path.join(printRoot, 'printed');
  const consumer = await startPrinter(buildDir, env, records);
  const lfp = await startPrinter(buildDir, env, path.join(printRoot, 'printed-lfp'),
    { model: 'largeswap', port: 'QVKQNP_10.0.0.9' });
  let current;
  try {
    const id = (printer) => JSON.stringify({ printerId: printer });
    const start = [['initSdk', JSON.stringify({ basePath: base })], ['getRegisteredPrinterList']];
    const first = pkcall([...start, ['startDiscovery', '{"time":0}'],
      ['addPrinter', id(large)], ['addPrinter', id(driven)],
      ['getCapability', id(printerId)], ['getCapability', id(large)], ['getCapability', id(driven)],
      ['getCurrentImgSettings', id(printerId)], ['getCurrentDocSettings', id(large)],
      ['getAvailableSettingsList', id(printerId)], ['getAvailableSettingsList', id(driven)],
      // Added again once their capabilities are known: the kept answers are saved.
      ['addPrinter', id(printerId)], ['addPrinter', id(large)], ['addPrinter', id(driven)],
      ['getRollWidthList', id(large)],
      ['getPrintableAreaForRollFit', JSON.stringify({ printerId: large, width: 4000, height: 3000 })],
      ['termSDK']]);
    const capability = JSON.parse(first.find((line) => line.includes('"sizeList"')) ?? '{}');
    current = JSON.parse(first.find((line) => line.includes('"copies"')) ?? '{}');
    const chosen = dialogSettings(current, capability, printerId, 1);
    const layout = { name: 'holiday', content: '<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="3"/></svg>',
      metaData: { title: 'Holiday', pages: 2 }, imageIdList: ['3f2a', '9c1d'], thumbnailPath: thumbnail };
    pkcall([...start, ['getCapability', id(printerId)],
      ['setCurrentImgSettings', JSON.stringify(chosen)],
      ['setCurrentDocSettings', JSON.stringify({ printerId: large, size: 34, media: 15, borderless: 1, colorMode: 1,
        inputbinid: 40, copies: 1 })],
      ['setCurrentImgSettings2Default', id(large)],
      ['createImgJob', JSON.stringify({ printerId, printImage: photos })],
      ['executePrint', '{"jobId":"1"}'], ['checkJobStatus', '{"jobId":"1"}'], ['destroyJob', '{"jobId":"1"}'],
      ['createDocJob', JSON.stringify({ printerId: driven, printImage: photos[1] })],
      ['cancelPrint', '{"jobId":"2"}'],
      ['setDefaultPrinter', id(printerId)], ['getDefaultPrinter'],
      ['setPrinterName', JSON.stringify({ printerId: large, printerName: 'Studio roll printer' })],
      ['getPrinterName', id(large)], ['getInternalInfo', id(printerId)], ['getDriverVersion', id(driven)],
      ['getPrinterStatus', id(printerId)], ['getIpAddress', id(printerId)], ['getMacAddress', id(printerId)],
      ['saveSVG', JSON.stringify(layout)], ['saveSVG', JSON.stringify({ ...layout, name: 'empty', imageIdList: [],
        metaData: {}, thumbnailPath: '' })],
      ['getSavedSVGList', '{"offset":0,"count":5}'], ['loadSVG', '{"name":"holiday"}'],
      ['deleteSavedSVG', '{"name":"empty"}'], ['setLanguage', '{"lang":"de"}'], ['cleanUpGarbage', '{"cleanUpMode":1}'],
      ['termSDK']]);
  } finally {
    for (const p of [consumer, lfp]) {
      p.kill('SIGTERM');
      await new Promise((resolve) => p.on('exit', resolve));
    }
  }

  requests.forEach(([name, text], i) => {
    seed('SdkRequestFuzz', `${String(i).padStart(2, '0')}-${name}`, `${name}\n${text}`);
    if (name === 'saveSVG') seed('LayoutTextFuzz', `${String(i).padStart(2, '0')}-saveSVG`, text);
    if (name.startsWith('setCurrent')) {
      seed('RollStatusFuzz', `${String(i).padStart(2, '0')}-${name}`, text);
      seed('PrinterRecordFuzz', `settings-${String(i).padStart(2, '0')}-${name}`, text);
    }
    if (name === 'getPrintableAreaForRollFit') seed('RollStatusFuzz', `${String(i).padStart(2, '0')}-${name}`, text);
  });
  if (current) seed('PrinterRecordFuzz', 'settings-current-answer', JSON.stringify(current));

  // The registry the session left: two lists of files, as written and with a
  // printer's record missing.
  const registry = path.join(base, 'settings', 'printer');
  const file = (name) => readIf(path.join(registry, name)) ?? Buffer.alloc(0);
  const list = file('printer_list.json'), manager = file('printer_manager.json');
  const numbers = Object.values(JSON.parse(list.toString() || '{}')).sort();
  const records1 = file(`common_printer_${numbers[0] ?? 1}.json`), records2 = file(`common_printer_${numbers[1] ?? 2}.json`);
  const renumbered = Buffer.from(JSON.stringify(Object.fromEntries(Object.keys(JSON.parse(list.toString() || '{}'))
    .slice(0, 2).map((key, i) => [key, String(i + 1)]))));
  seed('RegistryFilesFuzz', 'session', joined(renumbered, manager, records1, records2));
  seed('RegistryFilesFuzz', 'record-missing', joined(renumbered, manager, records1));
  seed('RegistryFilesFuzz', 'no-manager', joined(renumbered, Buffer.alloc(0), records1, records2));
  // A list that is JSON but no object, as a damaged disk or another program may leave it.
  seed('RegistryFilesFuzz', 'list-not-object', '[]');
  for (const [i, name] of fs.readdirSync(registry).filter((n) => n.startsWith('common_printer_')).entries())
    seed('PrinterRecordFuzz', `record-${i + 1}`, file(name));

  // The kept answers: the protocol printers' responses and the driver cache,
  // as stored (flag 0) and decoded (flag 1).
  const cacheOf = (prefix, n) => readIf(path.join(registry, `${prefix}${n}`));
  const decode = (b) => (b ? Buffer.from(b.toString(), 'base64') : Buffer.alloc(0));
  for (const n of numbers) {
    const cap = cacheOf('GetCapabilityResponse_', n), conf = cacheOf('GetConfigurationResponse_', n);
    const drv = cacheOf('GetCapabilityResponse_Driver_', n);
    if (!cap && !drv) continue;
    const kinds = [cap ?? Buffer.alloc(0), conf ?? Buffer.alloc(0), drv ?? Buffer.alloc(0)];
    seed('PrinterCacheFuzz', `printer-${n}-stored`, Buffer.concat([Buffer.from([0]), joined(...kinds)]));
    seed('PrinterCacheFuzz', `printer-${n}-decoded`, Buffer.concat([Buffer.from([1]), joined(...kinds.map(decode))]));
    if (drv) seed('PrinterCapabilityFuzz', `driver-cache-${n}`, decode(drv));
    if (cap) seed('PrinterCapabilityFuzz', `capability-response-${n}`, decode(cap));
  }

  // The spooler's files: its printers, the stand-in drivers' models, the jobs.
  const jobs = path.join(printRoot, 'jobs');
  const jobFiles = fs.existsSync(jobs) ? fs.readdirSync(jobs).sort() : [];
  const models = fs.readdirSync(path.join(spooler, 'drivers'))
    .map((d) => readIf(path.join(spooler, 'drivers', d, 'model.json'))).filter(Boolean);
  const statuses = jobFiles.filter((n) => n.endsWith('.json')).map((n) => fs.readFileSync(path.join(jobs, n)));
  const printersFile = fs.readFileSync(path.join(spooler, 'printers.json'));
  models.forEach((model, i) =>
    seed('SpoolerFilesFuzz', `model-${i + 1}`, joined(printersFile, model, statuses[i % Math.max(statuses.length, 1)] ?? Buffer.alloc(0))));
  // The raw job as the spooler delivered it: the simulated printer's record
  // keeps each command as it was sent and each page's data.
  for (const job of fs.existsSync(records) ? fs.readdirSync(records) : []) {
    const stream = printedStream(path.join(records, job));
    seed('raw_job_fuzz', job, stream);
    seed('raw_job_fuzz', `${job}-cut`, stream.subarray(0, Math.floor(stream.length / 2)));
  }

  // The saved layouts, file by file.
  const svgs = path.join(base, 'svgs');
  for (const name of fs.existsSync(svgs) ? fs.readdirSync(svgs) : []) {
    const part = (f) => readIf(path.join(svgs, name, f)) ?? Buffer.alloc(0);
    seed('LayoutStoreFuzz', name, joined(part('content.svg'), part('metadata.json'), part('image_id_list.txt'),
      part('thumbnail.jpg')));
  }
}

// The fixtures' files: images and profiles, printer answers, templates.
function fixtureSeeds(top) {
  const images = path.join(top, 'images');
  fs.mkdirSync(images);
  execFileSync(testbedBin('imaging_fixture_tool'), [images]);
  for (const name of fs.readdirSync(images).sort()) {
    const bytes = fs.readFileSync(path.join(images, name));
    if (name.endsWith('.icc')) {
      seed('ProfileScanFuzz', name, bytes);
      // The first byte chooses the APP2 segments' size: whole, or 256 bytes each.
      seed('EmbeddedProfileFuzz', `whole-${name}`, Buffer.concat([Buffer.from([0]), bytes]));
      seed('EmbeddedProfileFuzz', `chunked-${name}`, Buffer.concat([Buffer.from([2]), bytes]));
    } else {
      seed('ImageDecodeFuzz', name, bytes);
    }
  }

  // Printer answers: the simulated printers' and the command library's fixtures.
  const models = path.join(tree, 'testbed', 'printer', 'models');
  const vesk = path.join(tree, 'printkit', 'vesk', 'tests', 'fixtures');
  const answers = [
    ...fs.readdirSync(models).flatMap((m) => fs.readdirSync(path.join(models, m)).filter((f) => f.endsWith('.xml'))
      .map((f) => [`${m}-${f}`, fixture('testbed', 'printer', 'models', m, f)])),
    ...fs.readdirSync(vesk).filter((f) => f.endsWith('.xml') || f.endsWith('.txt')).map((f) => [f, fixture('printkit', 'vesk', 'tests', 'fixtures', f)]),
  ];
  const queries = ['cmd/oxel:contents/oxel:param_set servicetype="print"/oxel:item id', 'cmd/oxel:contents/oxel:operation',
    'cmd/oxel:contents/oxel:param_set servicetype="print"/oxel:inputbin_dependent_info'];
  for (const [name, bytes] of answers) {
    if (name.includes('capability') || name.startsWith('cap_')) seed('PrinterCapabilityFuzz', name, bytes);
    if (name.includes('status')) seed('RollStatusFuzz', name, bytes);
    seed('CommandQueryFuzz', name, Buffer.concat([Buffer.from(`${queries[name.length % queries.length]}\n`), bytes]));
  }

  // The data manager's fixtures: containers, scrambled JPEGs, pages, templates.
  const shelf = path.join(top, 'shelf');
  fs.mkdirSync(shelf);
  execFileSync(testbedBin('workshelf_fixture_tool'), [shelf]);
  for (const name of fs.readdirSync(shelf).sort()) {
    const bytes = fs.readFileSync(path.join(shelf, name));
    if (name.endsWith('.vqk') || name.endsWith('.qbjpeg')) {
      // The first byte is the decoder's limit: 0 copies, 8 scales down.
      seed('image_readers_fuzzer', `copy-${name}`, Buffer.concat([Buffer.from([0]), bytes]));
      seed('image_readers_fuzzer', `scaled-${name}`, Buffer.concat([Buffer.from([8]), bytes]));
    }
    if (name.endsWith('.svg')) seed('svg_check_fuzzer', name, bytes);
  }
  const calendar = path.join(tree, 'workshelf', 'tests', 'fixtures', 'calendar');
  for (const name of fs.readdirSync(calendar)) {
    const bytes = fs.readFileSync(path.join(calendar, name));
    seed('fuzz_xml_calendar', name, bytes);
    if (name.endsWith('.svg')) seed('svg_check_fuzzer', name, bytes);
  }

  // Script requests: EXIF forms and correction settings of the print image
  // "fuzz" that the correction target registers.
  const exif = {
    image: { Orientation: 6, WhitePoint: [[313, 1000], [329, 1000]], YCbCrCoefficients: [[299, 1000], [587, 1000], [114, 1000]] },
    exif: { ExifVersion: [48, 50, 51, 48], DateTimeOriginal: '2024:07:14 10:21:05', ExposureTime: [1, 250], Flash: 16,
      ExposureMode: 0, SceneCaptureType: 0, WhiteBalance: 0, CustomRendered: 0, ISO: 200, FileSource: [3], ColorSpace: 65535,
      Gamma: [22, 10] },
    interoperability: { InteroperabilityIndex: 'R03' }, thumbnail: {}, makernote: {},
  };
  seed('CorrectionRequestFuzz', 'exif-adobe-rgb', JSON.stringify(exif));
  seed('CorrectionRequestFuzz', 'exif-srgb', JSON.stringify({ ...exif, exif: { ...exif.exif, ColorSpace: 1 } }));
  for (const [type, data] of [[1001, 3], [1002, 0], [1003, 100], [2001, 1]])
    seed('CorrectionRequestFuzz', `filter-${type}`, JSON.stringify({ 'print-image-id': 'fuzz', processType: type, data }));
  seed('CorrectionRequestFuzz', 'sepia', JSON.stringify({ 'print-image-id': 'fuzz', processType: 1, data: 40 }));

  // Tiles: the tile writer's own byte form (sizes, margins and tiles within its
  // ranges), and the add-on's numbers for the grids a script draws.
  seed('imagepress_tile_fuzz', 'grid-2x2', Buffer.from([20, 12, 1, 1, 0, 0, 0, 0, 2, 90, 1, 1, 0, 128, 1, 1, 0, 64]));
  seed('imagepress_tile_fuzz', 'margins-3x1', Buffer.from([30, 8, 2, 0, 55, 60, 50, 48, 4, 50, 0, 0, 9, 200, 2, 2, 7, 10]));
  const tile = (fields, pixelBytes, value) => {
    const b = Buffer.alloc(17 * 4 + 3);
    fields.forEach((v, i) => (i < 11 ? b.writeUInt32LE(v, i * 4) : b.writeInt32LE(v, i * 4)));
    b.writeUInt16LE(pixelBytes, 68);
    b[70] = value;
    return b;
  };
  // width height columns rows column row tileX tileWidth tileHeight overlapX overlapY, margins T L B R, sampling, quality
  const grid = (w, h, cols, rows, margins, sampling, quality) => {
    const tiles = [];
    const cw = Math.ceil(w / cols), rh = Math.ceil(h / rows);
    for (let r = 0; r < rows; ++r)
      for (let c = 0; c < cols; ++c) {
        const tw = Math.min(cw, w - c * cw), th = Math.min(rh, h - r * rh);
        tiles.push(tile([w, h, cols, rows, c, r, c * cw, tw, th, 0, 0, ...margins, sampling, quality], tw * th * 4, 90 + r * cols + c));
      }
    return Buffer.concat(tiles);
  };
  seed('TileArgumentsFuzz', 'one-tile', grid(16, 10, 1, 1, [0, 0, 0, 0], 0, 90));
  seed('TileArgumentsFuzz', 'grid-3x2-margins', grid(30, 20, 3, 2, [2, 3, -1, 4], 1, 75));
  seed('TileArgumentsFuzz', 'grid-2x2-cut', grid(24, 24, 2, 2, [-3, -2, 0, -5], 2, 100));
}

// The stand-in services' answers as the network clients receive them, and
// the hostile forms of each: nested far beyond the readers' bound (closed, so
// that only the bound refuses it) and a list with one very long text.
async function serviceSeeds() {
  const child = spawn(testbedBin('simservices'), ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const port = await new Promise((resolve, reject) => {
      readline.createInterface({ input: child.stdout }).once('line', (line) => resolve(line.trim()));
      child.once('exit', () => reject(new Error('simservices ended before it listened')));
    });
    const base = `http://127.0.0.1:${port}`;
    // The port differs from run to run; the seeds name one service address.
    const get = async (route, method = 'GET') =>
      (await (await fetch(base + route, { method })).text()).replaceAll(base, 'https://services.test');
    const deep = (levels) => '['.repeat(levels) + ']'.repeat(levels);

    const info = await get('/content/info/standard?OSV=W10.0&FNC=POVE_LIST&SFV=1.2.0&RES=2&ARA=US&LNG=ja');
    const entries = JSON.parse(info).content_list;
    for (const type of ['template', 'stamp', 'pickup', 'in']) seed('ServerInformationFuzz', `info-${type}`, `${type}
${info}`);
    for (const [i, e] of entries.filter((e) => e.update_time).slice(0, 2).entries())
      seed('ServerInformationFuzz', `update-time-${i + 1}`, `${e.update_time}
${info}`);
    seed('ServerInformationFuzz', 'info-deep', `template
{"deep":${deep(30000)},${info.slice(1)}`);

    for (const type of ['template', 'stamp', 'broken']) seed('ContentListFuzz', `list-${type}`, await get(`/content/lists/${type}`));
    const entry = { area_id: 'ALL', lang_id: 'ALL', res_id: 'ALL', content_name: { en: 'x' }, content_type: { category: 'template' } };
    seed('ContentListFuzz', 'list-deep', `{"content_list":[{"area_id":"ALL","lang_id":"ALL","res_id":"ALL","nest":${deep(30000)}}]}`);
    seed('ContentListFuzz', 'list-huge-text', JSON.stringify({ content_list: [{ ...entry, content_name: { en: 'x'.repeat(60000) } }] }));

    const cloud = [['services', '/cloud/services?lang=ja'], ['list-root', '/cloud/services/0001/list?entryId=root&page=1&count=2'],
      ['list-folder', '/cloud/services/0001/list?entryId=holiday'], ['list-missing', '/cloud/services/0001/list?entryId=none'],
      ['user', '/cloud/services/0001/user'], ['file', '/cloud/services/0001/file?entryId=p1']];
    for (const [name, route] of cloud) seed('CloudAnswerFuzz', name, await get(route));
    seed('CloudAnswerFuzz', 'logout', await get('/cloud/services/0001/token', 'DELETE'));
    seed('CloudAnswerFuzz', 'deep', `{"services":${deep(30000)}}`);

    // The account service's answers in the forms its stand-in writes them; the
    // first byte chooses the request (bit 0: token) and the status (200, 400, 401, 500).
    const account = (request, status, body) => Buffer.concat([Buffer.from([(request === 'token' ? 1 : 0) |
      ([200, 400, 401, 500].indexOf(status) << 1)]), Buffer.from(body)]);
    const accountSeeds = [
      ['registration', 'registration', 200, { client_id: 'c0ffee01', client_secret: '5ecret' }],
      ['token', 'token', 200, { access_token: '0123456789abcdef0123', token_type: 'Bearer', expires_in: 3600, scope: 'photos' }],
      ['coded-error', 'registration', 400, { code: 1401, message: 'the realm is not this service\'s' }],
      ['oauth-error', 'token', 401, { error: 'invalid_client', error_description: 'unknown client or wrong secret' }],
      ['digest-required', 'registration', 401, { error: 'unauthorized', error_description: 'digest required' }]];
    for (const [name, request, status, body] of accountSeeds) seed('AccountAnswerFuzz', name, account(request, status, JSON.stringify(body)));
    seed('AccountAnswerFuzz', 'not-json', account('token', 500, '<html>busy</html>'));
    seed('AccountAnswerFuzz', 'deep', account('token', 200, `{"access_token":${deep(30000)}}`));
  } finally {
    child.kill('SIGTERM');
    await new Promise((resolve) => child.on('exit', resolve));
  }
}

function md5(text) {
  return crypto.createHash('md5').update(text).digest('hex');
}
