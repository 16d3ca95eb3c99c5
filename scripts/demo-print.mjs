// The print road of the demo: a printer that speaks the printer command
// protocol, served by the simulated printer, prints JPEG photos through the
// print SDK (pkcall over libprintkit.so); the pages it printed are left in
// build/<preset>/demo/printed, each beside its drawing on the sheet of paper,
// whose paths are answered. Run by hand (node scripts/demo-print.mjs
// PHOTO.jpg...), it prints one's own photos so, without CUPS.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { dialogSettings } from '../tests/lib/printimages.mjs';
import { installPrintSpooler, printerId as id, registerPrinter, startPrinter } from '../tests/lib/printroad.mjs';
import { buildDir as builtIn } from '../tests/lib/workshelf.mjs';

export async function printRoad(root, buildDir, show, photos, { copies = 1 } = {}) {
  const printRoot = path.join(root, 'print');
  installPrintSpooler(printRoot, buildDir);
  const env = { ...process.env, HOME: printRoot, XDG_DATA_HOME: path.join(printRoot, 'data') };
  const base = path.join(printRoot, 'sdk');
  registerPrinter(base, id);
  const records = path.join(buildDir, 'demo', 'printed');
  fs.rmSync(records, { recursive: true, force: true });
  show('print images', photos.map((p) => path.basename(p)).join(', '));
  const printer = await startPrinter(buildDir, env, records);
  try {
    const pkcall = (calls) => {
      const out = execFileSync(path.join(buildDir, 'bin', 'pkcall'),
        [path.join(buildDir, 'lib', 'libprintkit.so'), ...calls.flat()], { env, encoding: 'utf8' });
      const answers = out.trimEnd().split('\n');
      calls.forEach(([name], i) => {
        const answer = answers[i] ?? '';
        show(`pkcall ${name}`, answer.length > 160 ? `${answer.slice(0, 157)}...` : answer);
      });
      return answers;
    };
    const start = [['initSdk', JSON.stringify({ basePath: base })], ['getRegisteredPrinterList'],
      ['getCapability', JSON.stringify({ printerId: id })]];
    // The print dialog reads the capability and the current settings; where
    // the printer offers a choice but names no default, it shows the first
    // entry of the list; the user picks the copies.
    const current = pkcall([...start, ['getCurrentImgSettings', JSON.stringify({ printerId: id })], ['termSDK']]);
    const capability = JSON.parse(current[2]);
    const chosen = dialogSettings(JSON.parse(current[3]), capability, id, copies);
    pkcall([...start,
      ['setCurrentImgSettings', JSON.stringify(chosen)],
      ['createImgJob', JSON.stringify({ printerId: id, printImage: photos })],
      ['executePrint', '{"jobId":"1"}'],
      ['checkJobStatus', '{"jobId":"1"}'],
      ['termSDK'],
    ]);
  } finally {
    printer.kill('SIGTERM');
    await new Promise((resolve) => printer.on('exit', resolve));
  }
  for (const job of fs.readdirSync(path.join(printRoot, 'jobs')).filter((n) => n.endsWith('.json'))) {
    const status = JSON.parse(fs.readFileSync(path.join(printRoot, 'jobs', job), 'utf8'));
    show(`spooler job ${status.id}`, `${status.status}, ${status.pages} pages, ${status.bytes} bytes to ${status.port}`);
  }
  const folder = path.join(records, 'job-1');
  if (!fs.existsSync(path.join(folder, 'record.json'))) {
    show('the simulated printer', 'printed nothing');
    return [];
  }
  const record = JSON.parse(fs.readFileSync(path.join(folder, 'record.json'), 'utf8'));
  show('the simulated printer', `${record.result}, by the commands ${record.commands.map((c) => c.operation).join(', ')}`);
  for (const page of record.pages) show('  page', path.join(folder, page));
  // Each page drawn on its sheet of paper, as it came out of the printer.
  return (record.sheets ?? []).map((sheet) => path.join(folder, sheet));
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const usage = 'usage: node scripts/demo-print.mjs PHOTO.jpg...\n' +
    'Prints the JPEG photos on the simulated printer through the print SDK and the stand-in spooler.';
  if (process.argv.slice(2).some((a) => a === '-h' || a === '--help')) {
    console.log(usage);
    process.exit(0);
  }
  const photos = process.argv.slice(2).map((p) => path.resolve(p));
  if (photos.length === 0) {
    console.error(usage);
    process.exit(2);
  }
  // The printer commands carry each page's JPEG as it is: other files cannot be printed so.
  const isJpeg = (p) => fs.readFileSync(p).subarray(0, 3).equals(Buffer.from([0xff, 0xd8, 0xff]));
  for (const photo of photos) {
    const trouble = !fs.statSync(photo, { throwIfNoEntry: false })?.isFile() ? 'no such photo' : !isJpeg(photo) ? 'not a JPEG file' : '';
    if (trouble) {
      console.error(`demo-print: ${trouble}: ${photo}`);
      process.exit(1);
    }
  }
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-print-'));
  try {
    const show = (what, answer) => console.log(`${what.padEnd(36)} ${answer}`);
    const sheets = await printRoad(root, builtIn, show, photos);
    for (const sheet of sheets) show('  on its sheet', sheet);
    process.exitCode = sheets.length > 0 ? 0 : 1;
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
}
