// The main road so far: from a fresh data root, initialise the data manager
// through the add-on, run a few commands, print each answer, terminate.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { forgetStarts, installSpooler, recordedStarts, samplePhotos } from '../tests/lib/standins.mjs';
import { openablePage, withPhotoInFrame } from './demo-pages.mjs';
import { printRoad } from './demo-print.mjs';
import { makePhotos, printedStream } from '../tests/lib/printroad.mjs';
import { buildDir, freshDataRoot, libraryPath, loadAddon, promised } from '../tests/lib/workshelf.mjs';
import { loadAddonNamed } from '../tests/lib/addons.mjs';
import { getJson, makeAuthority, sealDeployment, standInSettings, startServices, trustAuthority } from '../tests/lib/network.mjs';
import { createPrintImage, jpegSize } from '../tests/lib/printimages.mjs';

// A 24-bit BMP (rows bottom-up, padded to four bytes) pressed into a JPEG in
// BGRA tiles of 512 rows, as the page renderer hands its pages over.
function bmpToJpeg(bmpPath, jpegPath) {
  const ip = loadAddonNamed('imagepress');
  const bmp = fs.readFileSync(bmpPath);
  const offset = bmp.readUInt32LE(10), width = bmp.readInt32LE(18), height = bmp.readInt32LE(22);
  const stride = Math.ceil((width * 3) / 4) * 4, band = 512, rows = Math.ceil(height / band);
  ip.imagepressInit();
  let answer;
  for (let row = 0; row < rows; ++row) {
    const top = row * band, tileHeight = Math.min(band, height - top);
    const pixels = new Uint8Array(width * tileHeight * 4);
    for (let y = 0; y < tileHeight; ++y) {
      const from = offset + (height - 1 - top - y) * stride;
      for (let x = 0; x < width; ++x) {
        const at = (y * width + x) * 4;
        pixels[at] = bmp[from + x * 3];
        pixels[at + 1] = bmp[from + x * 3 + 1];
        pixels[at + 2] = bmp[from + x * 3 + 2];
        pixels[at + 3] = 255;
      }
    }
    answer = ip.imagepress(jpegPath, width, height, 1, rows, 0, row, 0, width, tileHeight, 0, 0, pixels,
      0, 0, 0, 0, 2, 90);
    if (!answer.result) break;
  }
  ip.imagepressTerm();
  return answer.result ? `${jpegPath} (${width}x${height}, ${fs.statSync(jpegPath).size} bytes)` : answer.errorMessage;
}

// Waits (for at most ten seconds) until `folder` holds no file; answers how many are left.
async function emptied(folder) {
  const count = () => (fs.existsSync(folder) ? fs.readdirSync(folder).length : 0);
  for (let tries = 0; tries < 200 && count() > 0; ++tries) await new Promise((r) => setTimeout(r, 50));
  return count();
}

const root = freshDataRoot();
const ws = promised(loadAddon());
const counted = (n, thing) => `${n} ${thing}${n === 1 ? '' : 's'}`;
const show = (what, answer) => console.log(`${what.padEnd(36)} ${answer}`);
// What the demo leaves behind, listed at the end for a person to open.
const checkout = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const lookAt = [];
const keep = (what, file) => lookAt.push([what, file]);
const logTail = 4;

// The stand-in services of the network part, over HTTPS with an authority
// made here: a template package of our own fixture writer, packed as the
// content service hands it out, and a camera-like photo in the cloud.
const authority = makeAuthority(fs.mkdtempSync(path.join(root, 'ca-')));
trustAuthority(root, authority);
const served = path.join(root, 'served');
execFileSync(path.join(buildDir, 'testbed', 'bin', 'workshelf_fixture_tool'), [served], { stdio: 'ignore' });
const packageInfo = JSON.parse(fs.readFileSync(path.join(served, 'package.json'), 'utf8'));
execFileSync('tar', ['-C', path.join(served, 'package'), '-cf', path.join(served, 'template.tar'), packageInfo.themeId]);
execFileSync(path.join(buildDir, 'testbed', 'bin', 'photomake'), [path.join(served, 'cloud-photo.jpg'), '1800', '1200']);
const deployment = sealDeployment(root, 'https://127.0.0.1:1');
const services = await startServices(['--port', '0', '--tls', authority.cert, authority.key,
  '--account', deployment.settings, deployment.key, '--package', path.join(served, 'template.tar'),
  '--cloud-photo', path.join(served, 'cloud-photo.jpg')]);
const contentBase = `https://127.0.0.1:${services.port}`;
sealDeployment(root, contentBase);
// The analytics client of the data manager posts to the measurement stand-in.
const gaFolder = path.join(root, 'data', 'Orvane', 'Demo', 'ga');
fs.mkdirSync(gaFolder, { recursive: true });
fs.writeFileSync(path.join(gaFolder, 'usagebeacon.ini'), `[Service]\r\nCollectionUrl=${contentBase}\r\n`);

try {
  const init = { applicationName: 'Demo', appVersion: '1.0.0', defaultFontWinOther: 'DejaVu Sans',
    defaultFontWinJP: 'DejaVu Sans', nativelog: { level: 2, channels: 2, fileName: 'demo' },
    mesaurementId: 'G-DEMO', apiSecret: 'demo-secret', contentlinkLogLevel: 1, cloudlinkLogLevel: 1,
    ...standInSettings(contentBase) };
  show('initialize (fresh data root)', await ws.initialize(JSON.stringify(init), libraryPath));
  show('execute creatework (unknown name)', await ws.execute('creatework', '{}'));
  show('execute isLocalePaperLetter', await ws.execute('isLocalePaperLetter', ''));
  show('execute startApplication', await ws.execute('startApplication', '{}'));

  // Template pages and images made by our own fixture writer.
  const fixtures = path.join(root, 'fixtures');
  execFileSync(path.join(buildDir, 'testbed', 'bin', 'workshelf_fixture_tool'), [fixtures]);
  const at = (name) => path.join(fixtures, name);
  show('execute checkSVG (safe page)', await ws.execute('checkSVG', JSON.stringify({ svgs: [at('safe.svg')] })));
  show('execute checkSVG (onclick page)', await ws.execute('checkSVG', JSON.stringify({ svgs: [at('unsafe.svg')] })));
  const b64 = await ws.execute('decodeTemplateImage', JSON.stringify({ path: at('preview.vqk') }));
  const same = Buffer.from(b64, 'base64').equals(fs.readFileSync(at('preview.png')));
  show('execute decodeTemplateImage', `${b64.length} Base64 characters, ${same ? 'the original PNG' : 'NOT the original PNG'}`);
  const images = { printImgList: [{ path: at('photo.qbjpeg'), url: at('photo-preview.jpg') }], isPreview: true };
  show('execute decodeTemplateImages', await ws.execute('decodeTemplateImages', JSON.stringify(images)));
  const jpeg = fs.readFileSync(at('photo-preview.jpg'));
  const sof = jpeg.indexOf(Buffer.from([0xff, 0xc0]));
  show('  scaled 4000x3000 preview', `${jpeg.length} bytes, ${jpeg.readUInt16BE(sof + 7)}x${jpeg.readUInt16BE(sof + 5)}`);

  // The main road: presets, a selection list, a calendar work from a preset.
  show('execute contestsInitalize', await ws.execute('contestsInitalize', '{}'));
  const selection = JSON.parse(await ws.execute('getTemplateSelectionList', '{"categoryId":"Calendar"}'));
  show('execute getTemplateSelectionList', `Calendar: ${selection.themes.map((t) => t.themeId).join(', ')}`);
  show('execute getStampList', `${JSON.parse(await ws.execute('getStampList', '{}')).length} stamps`);
  const { workId } = JSON.parse(await ws.execute('newWork', '{}'));
  show('execute newWork', workId);
  const created = await ws.execute('createWork', JSON.stringify({ workId,
    params: { themeId: 'cal_twelve_months', paperSize: 'A4', paperOrientation: 'portrait' } }));
  let work;
  try { work = JSON.parse(created); } catch { work = {}; }
  if (!Array.isArray(work.pages)) throw new Error(`createWork answered ${created}`);
  const cal = work.workSettings.detailSettings.calendarSettings.style.common;
  const project = work.workSettings.commonSettings.projectSettings;
  show('execute createWork', `${work.pages.length} pages from ${cal.start.year}-${cal.start.month}, ` +
    `${project.paperSize} ${project.paperOrientation}, "${project.themeName}"`);
  // The page refers to the template images by paths inside the work's
  // templates folder: copy them beside the page so that it opens anywhere.
  const pageDir = path.join(buildDir, 'demo', 'calendar');
  fs.rmSync(pageDir, { recursive: true, force: true });
  fs.cpSync(path.join(root, 'data', 'Orvane', 'Demo', 'WorkData', workId, 'templates'), pageDir, { recursive: true });
  const svg = path.join(pageDir, 'first-page.svg');
  // The user's part: a photo dropped into the page's photo frame, cut to fill it.
  const photoOfPage = path.join(pageDir, 'images', 'calendar-photo.jpg');
  fs.mkdirSync(path.dirname(photoOfPage), { recursive: true });
  execFileSync(path.join(buildDir, 'testbed', 'bin', 'photomake'), [photoOfPage, '1800', '1250']);
  const page = withPhotoInFrame(work.pages[0].pageData, /<rect id="photo_slot"[^>]*\/>/, 'images/calendar-photo.jpg');
  fs.writeFileSync(svg, page);
  show('  first page written to', `${svg}${page === work.pages[0].pageData ? '' : ' (with a photo in its frame)'}`);
  keep('the calendar page, a photo in its frame', svg);
  show('execute saveWork', await ws.execute('saveWork', JSON.stringify({ workData: work, thumbnailImage: '' })));
  const list = JSON.parse(await ws.execute('getSaveWorkList', '{}'));
  show('execute getSaveWorkList', list.map((e) => `${e.workId} "${e.themeName}" (${e.subCategory || e.category || ''})`).join(', '));

  show('execute setPreferences', await ws.execute('setPreferences', '{"key":"stopCollect","value":"false"}'));
  show('execute getPreferences', await ws.execute('getPreferences', '{"key":"stopCollect"}'));
  show('execute getMultPreferences', await ws.execute('getMultPreferences', '{"keys":["stopCollect","lastPresetVersion"]}'));
  show('preference.json', fs.readFileSync(path.join(root, 'data', 'Orvane', 'Demo', 'Preferences', 'preference.json'), 'utf8'));
  show(`execute getLocale (LANG=${process.env.LANG ?? ''})`, (await ws.execute('getLocale', '{}')).replace(/\n/g, ' '));
  show('terminate', await ws.terminate('{}'));
  // The locale is read at start-up: start again as a Japanese user.
  process.env.LANG = 'ja_JP.UTF-8';
  delete process.env.LC_ALL;
  delete process.env.LC_MESSAGES;
  show('initialize (LANG=ja_JP.UTF-8)', await ws.initialize(JSON.stringify(init), libraryPath));
  show('execute getLocale', (await ws.execute('getLocale', '{}')).replace(/\n/g, ' '));
  show('execute getPreferences (kept)', await ws.execute('getPreferences', '{"key":"stopCollect"}'));

  // A collage of the sample photos on a 3000 × 2000 landscape print.
  show('execute setCollageType', await ws.execute('setCollageType', '{"collageType":8}'));
  show('execute initializeCollagePrint',
    await ws.execute('initializeCollagePrint', '{"landscape":true,"printWidth":3000,"printHeight":2000}'));
  for (const photo of samplePhotos) show(`execute addCollageImage ${photo.imgId}`, await ws.execute('addCollageImage', JSON.stringify(photo)));
  show('execute calculateCollageLayout...', await ws.execute('calculateCollageLayoutWithCheckResult', '{"retryCnt":0}'));
  for (const photo of samplePhotos) show(`execute getCollageLayout ${photo.imgId}`, await ws.execute('getCollageLayout', `{"imgId":${photo.imgId}}`));
  // The collage drawn with a generated photo of each picture's size in its cell.
  const picture = path.join(buildDir, 'demo', 'collage.png');
  fs.mkdirSync(path.dirname(picture), { recursive: true });
  const cellPhotos = samplePhotos.map((p) => {
    const file = path.join(root, `collage-${p.imgId}.jpg`);
    execFileSync(path.join(buildDir, 'testbed', 'bin', 'photomake'), [file, String(p.imgWidth), String(p.imgHeight)]);
    return `${file}:${p.exifOrientation}`;
  });
  execFileSync(path.join(buildDir, 'bin', 'collagedraw'), [picture, '8', '1', '3000', '2000', ...cellPhotos]);
  show('collage drawn to', picture);
  keep('the collage', picture);

  // The status monitor of the sample printer, a stand-in that records its start.
  const { record } = installSpooler(root);
  show('execute startStatusMonitor', await ws.execute('startStatusMonitor', '{"printerName":"Orvane PX-AB"}'));
  // The stand-in spooler starts the driver's monitor entry with the port and printer it serves.
  for (const start of await recordedStarts(record, 1)) {
    const [port, printer] = (start.args[2] ?? '').split(';');
    show('  monitor started', `for "${printer}" on port ${port}, entry ${(start.args[1] ?? '').split(',').pop()}`);
  }
  forgetStarts(record);

  // The network part: a template from the content stand-in becomes a work; a
  // photo comes down from the cloud stand-in (and is printed below); a page
  // view goes to the measurement stand-in.
  let cloudPhoto;
  {
    console.log('(The four ERROR lines that follow are expected: the authorization library writes them to the console\n' +
      ' when it finds no device credential, as on every first start; it then registers the device.)');
    show('execute networkInitialize', await ws.execute('networkInitialize', '{}'));
    const list = JSON.parse(await ws.execute('getKavoTemplateList', '{"typeList":"template","lastUpdate":0}'));
    show('execute getKavoTemplateList', `${counted(list.content_list?.length ?? 0, 'template')} for this locale`);
    const first = list.content_list?.[0];
    if (first) {
      const got = JSON.parse(await ws.execute('downloadTemplate', JSON.stringify({ url: first.content_url })));
      show('execute downloadTemplate', `${path.basename(got.path)} (${fs.statSync(got.path).size} bytes)`);
      // Unpacking belongs to the script side; the data manager installs the package.
      const unpacked = path.join(root, 'unpacked');
      fs.mkdirSync(unpacked, { recursive: true });
      execFileSync('tar', ['-C', unpacked, '-xf', got.path]);
      const { themeId, paperSize, paperOrientation } = packageInfo;
      show('execute prepareDownloadedTemplate', await ws.execute('prepareDownloadedTemplate',
        JSON.stringify({ themeId, path: path.join(unpacked, themeId) })));
      const { workId } = JSON.parse(await ws.execute('newWork', '{}'));
      const made = await ws.execute('createWork', JSON.stringify({ workId, params: { themeId, paperSize, paperOrientation } }));
      let work;
      try { work = JSON.parse(made); } catch { work = {}; }
      const project = work.workSettings?.commonSettings?.projectSettings ?? {};
      show('execute createWork (downloaded)', Array.isArray(work.pages)
        ? `${work.pages.length} page of "${project.themeName ?? themeId}", ${project.paperSize} ${project.paperOrientation}`
        : made);
      if (Array.isArray(work.pages)) {
        const page = path.join(buildDir, 'demo', 'network', 'downloaded-template-page.svg');
        await openablePage(ws, buildDir, work.pages[0].pageData,
          path.join(root, 'data', 'Orvane', 'Demo', 'WorkData', workId, 'templates'), page);
        keep('a page of the work made from the downloaded template, a photo in its frame', page);
      }
    }
    const cloud = JSON.parse(await ws.execute('getCloudServiceList', '{}'));
    show('execute getCloudServiceList', (cloud.services ?? []).map((c) => `${c.sid} "${c.name}"`).join(', ') || JSON.stringify(cloud));
    const sid = cloud.services?.[0]?.sid;
    const folder = sid ? JSON.parse(await ws.execute('getCloudDataList', JSON.stringify({ service: sid, entryId: 'root', pageNo: 1 }))) : {};
    show('execute getCloudDataList', (folder.children ?? []).map((c) => c.name).join(', ') || JSON.stringify(folder));
    const entry = folder.children?.find((c) => c.mimeType === 'image/jpeg');
    if (entry) {
      const got = JSON.parse(await ws.execute('getCloudContent', JSON.stringify({ service: sid, entryId: entry.entryId,
        datetime: Number(entry.datetime), mimeType: entry.mimeType })));
      if (got.path) {
        cloudPhoto = path.join(buildDir, 'demo', 'network', `cloud-${entry.name}`);
        fs.mkdirSync(path.dirname(cloudPhoto), { recursive: true });
        fs.copyFileSync(got.path, cloudPhoto);
        keep('the photo brought down from the cloud', cloudPhoto);
      }
      show('execute getCloudContent', got.path ? `${entry.name} (${fs.statSync(got.path).size} bytes)` : JSON.stringify(got));
    }
    show('execute setPreferences (consent)', await ws.execute('setPreferences', '{"key":"canResearchUsageStatus","value":"true"}'));
    show('execute sendGA', await ws.execute('sendGA', '{"type":"screen","screenName":"Top"}'));
  }
  show('terminate', await ws.terminate('{}'));
  // The analytics client keeps the page view for its next dispatch, two
  // minutes on; a later process with the same measurement id posts it.
  execFileSync(path.join(buildDir, 'bin', 'beaconcall'), ['--root', gaFolder, '--id', 'G-DEMO', 'pageview', 'Demo end',
    'dispatch', '10000'], { env: { ...process.env, BEACONCALL_API_SECRET: 'demo-secret' }, stdio: 'ignore' });
  const hits = (await getJson(`${contentBase}/mp/hits`, authority.ca)).hits ?? [];
  show('measurement stand-in recorded', hits.map((h) => JSON.stringify(h.body?.events?.[0]?.params?.page_title ??
    h.body?.events?.[0]?.name ?? h.body)).join(', ') || 'no hit');
  const logs = path.join(root, 'data', 'Orvane', 'Demo', 'logs');
  for (const name of fs.readdirSync(logs)) {
    const lines = fs.readFileSync(path.join(logs, name), 'utf8').trimEnd().split('\n');
    show('log file', `${path.join('<data root>', 'logs', name)} (${lines.length} lines, the last ${Math.min(logTail, lines.length)}):`);
    for (const line of lines.slice(-logTail)) console.log(`  ${line}`);
  }

  // The print SDK through printkitlink: a camera photo becomes a print image,
  // gets the automatic fix, an art filter and its final run. The SDK's folder stays, so the
  // print image can be looked at (and printed) afterwards.
  const pk = loadAddonNamed('printkitlink');
  const call = (name, text) => new Promise((resolve) => pk[name](text, resolve));
  const sdkBase = path.join(buildDir, 'demo', 'printkit');
  fs.rmSync(sdkBase, { recursive: true, force: true });
  show('initSDK', await new Promise((r) => pk.initSDK(JSON.stringify({ basePath: sdkBase }), r,
    path.join(buildDir, 'lib', 'libprintkit.so'))));
  const photo = path.join(buildDir, 'demo', 'camera-photo.jpg');
  execFileSync(path.join(buildDir, 'testbed', 'bin', 'printkit_photo_tool'), [photo, '6000', '4000']);
  show('camera-like photo', `${photo} (6000x4000)`);
  keep('the camera-like photo', photo);
  const exifData = { image: { Orientation: 1 }, exif: { ExifVersion: { data: [48, 50, 51, 48] }, ColorSpace: 1,
    DateTimeOriginal: '2026:12:24 10:30:00', ISO: 200, ExposureTime: 0.008 } };
  const printImage = await createPrintImage(pk, { url: photo, shortSize: 400, exifData });
  const [pw, ph] = jpegSize(printImage.imageData);
  show('createImage', `id ${printImage.id}, print image ${printImage.width}x${printImage.height}, preview ${pw}x${ph}`);
  // The automatic fix: the preview before it and after it, side by side in one page.
  const imageId = JSON.stringify({ 'print-image-id': printImage.id });
  const savePreview = async (file) => {
    const answer = JSON.parse(await call('exec', imageId));
    fs.writeFileSync(file, Buffer.from((answer.path ?? '').replace(/^data:image\/jpeg;base64,/, ''), 'base64'));
    return answer.result;
  };
  const before = path.join(buildDir, 'demo', 'autofix-before.jpg');
  const after = path.join(buildDir, 'demo', 'autofix-after.jpg');
  show('imageProcessingExecNormal (as taken)', await savePreview(before));
  const fix = JSON.stringify({ 'print-image-id': printImage.id, processType: 1001, autoRedEyeFlag: false,
    expWBFlag: true, crFlag: true, sceneManualSetting: -1 });
  show('setAutoImageFixParam (on)', await call('setAutoImageFixParam', fix));
  show('imageProcessingExecNormal (fixed)', await savePreview(after));
  const sideBySide = path.join(buildDir, 'demo', 'autofix-before-after.html');
  fs.writeFileSync(sideBySide, `<!doctype html><meta charset="utf-8"><title>The automatic fix</title>
<p>The camera-like photo's preview as taken (left) and after the automatic fix (right).</p>
<img src="${path.basename(before)}" alt="as taken"> <img src="${path.basename(after)}" alt="fixed">\n`);
  keep('the preview before and after the automatic fix', sideBySide);
  const filter = JSON.stringify({ 'print-image-id': printImage.id, processType: 1001, data: 4 });
  show('setArtFilterParam (filter 4)', await call('setArtFilterParam', filter));
  const preview = JSON.parse(await call('exec', JSON.stringify({ 'print-image-id': printImage.id })));
  const [vw, vh] = jpegSize(preview.path ?? '');
  show('imageProcessingExecNormal', `result ${preview.result}, preview ${vw}x${vh}`);
  show('imageProcessingExecFinal', await call('execFinal', printImage.id));
  const printFile = path.join(sdkBase, 'image', `${printImage.id}.bmp`);
  const bmp = fs.readFileSync(printFile);
  show('  print image', `${path.basename(printFile)} (${bmp.readInt32LE(18)}x${bmp.readInt32LE(22)} BMP, ${bmp.length} bytes)`);

  // The page renderer's part: the print image becomes a print JPEG through
  // imagepress, in bands of 512 rows, and is printed with the photos below.
  const pagePath = path.join(sdkBase, 'print-page.jpg');
  show('imagepress', bmpToJpeg(printFile, pagePath));
  keep('the corrected print image as the print JPEG', pagePath);

  // The print road: photos of three shapes, the print JPEG and the cloud photo to the simulated printer.
  const generated = makePhotos(buildDir, root, [[1800, 1200], [1200, 1800], [1500, 1500]]);
  const printed = await printRoad(root, buildDir, show, [...generated, pagePath, ...(cloudPhoto ? [cloudPhoto] : [])], { copies: 2 });
  for (const page of printed) keep('a page on its printed sheet', page);

  // The print JPEG again, through a private CUPS to an IPP Everywhere photo
  // printer, one 4x6 page each; the pages it received, decoded. The printer
  // commands the SDK sent above go the raw path through the same CUPS, by
  // its raw queue, to the simulated printer, which keeps its sheets.
  const cupsPages = path.join(buildDir, 'demo', 'cups');
  fs.rmSync(cupsPages, { recursive: true, force: true });
  fs.mkdirSync(cupsPages, { recursive: true });
  const rawJob = path.join(buildDir, 'demo', 'printer-commands.prn');
  fs.writeFileSync(rawJob, printedStream(path.join(buildDir, 'demo', 'printed', 'job-1')));
  const cupsRun = execFileSync(path.join(buildDir, 'testbed', 'bin', 'cupsdemo'),
    ['--raw', rawJob, cupsPages, pagePath, ...(cloudPhoto ? [cloudPhoto] : [])], { encoding: 'utf8' });
  for (const line of cupsRun.trimEnd().split('\n')) show('cupsdemo', line);
  for (const page of fs.readdirSync(cupsPages).filter((n) => n.endsWith('.png')).sort())
    keep('a page the CUPS photo printer received', path.join(cupsPages, page));
  const rawRecord = path.join(cupsPages, 'raw', 'record.json');
  const rawSheets = fs.existsSync(rawRecord) ? JSON.parse(fs.readFileSync(rawRecord, 'utf8')).sheets ?? [] : [];
  for (const sheet of rawSheets) keep('a sheet the simulated printer printed through CUPS', path.join(cupsPages, 'raw', sheet));
  fs.rmSync(rawJob, { force: true });

  // The print SDK's work folder holds the print image and its original (some
  // 50 MB); its clean-up, on a thread of its own, empties it at the end.
  show('cleanUpGarbage', await call('cleanUpGarbage', '{"cleanUpMode":0}'));
  const left = await emptied(path.join(sdkBase, 'image'));
  show('  the SDK\'s image folder', left === 0 ? 'emptied' : `still holds ${counted(left, 'file')}`);
  show('termSDK', await new Promise((r) => pk.termSDK('{}', r)));
} finally {
  services.child.kill();
  fs.rmSync(root, { recursive: true, force: true });
}
console.log('\nFiles to look at:');
for (const [what, file] of lookAt) {
  if (fs.existsSync(file)) console.log(`  ${path.relative(checkout, file).padEnd(60)} ${what}`);
}
