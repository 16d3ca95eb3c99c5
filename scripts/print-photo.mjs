// print-photo: a photo of one's own on a printer of the user's CUPS, the
// way the application prints it: the print SDK finds the printer, makes the
// print image (createImage), applies the automatic fix, and prints it with
// executePrint. Says where the job went and how it ended; exits non-zero
// with one line when there is no CUPS server, no such printer, or a printer
// the SDK does not support.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { loadAddonNamed } from '../tests/lib/addons.mjs';
import { createPrintImage, dialogSettings } from '../tests/lib/printimages.mjs';

function fail(text, code = 1) {
  console.error(`print-photo: ${text}`);
  process.exit(code);
}

const args = process.argv.slice(2);
let photo = '';
let wanted = '';
let copies = 1;
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--printer' && i + 1 < args.length) wanted = args[++i];
  else if (args[i] === '--copies' && i + 1 < args.length) {
    copies = Number(args[++i]);
    if (!Number.isInteger(copies) || copies < 1 || copies > 99) fail(`copies must be a whole number from 1 to 99: ${args[i]}`, 2);
  } else if (!args[i].startsWith('--') && photo === '') photo = args[i];
  else fail(`unknown argument: ${args[i]} (usage: scripts/print-photo PHOTO [--printer NAME] [--copies N])`, 2);
}
if (photo === '') fail('a photo is needed (usage: scripts/print-photo PHOTO [--printer NAME] [--copies N])', 2);
if (!fs.statSync(photo, { throwIfNoEntry: false })?.isFile()) fail(`no such photo: ${photo}`, 2);
photo = path.resolve(photo);

// The CUPS clients' own answers, in the C locale so that they can be read.
const lpstat = (...a) => {
  try {
    return execFileSync('lpstat', a, { encoding: 'utf8', env: { ...process.env, LC_ALL: 'C' }, stdio: ['ignore', 'pipe', 'pipe'], timeout: 30000 });
  } catch (e) {
    return `${e.stdout ?? ''}${e.stderr ?? ''}`;
  }
};
const server = process.env.CUPS_SERVER || 'the local CUPS server';
if (!/scheduler is running/.test(lpstat('-r'))) fail(`no CUPS server answers (${server})`);

// The queue and its description, which is the name the SDK sees.
const queues = [];
for (const block of lpstat('-l', '-p').split(/\n(?=printer )/)) {
  const queue = /^printer (\S+)/.exec(block)?.[1];
  if (queue) queues.push({ queue, info: /\n\s*Description: (.*)/.exec(block)?.[1]?.trim() || queue });
}
let chosen;
if (wanted !== '') {
  chosen = queues.find((q) => q.queue === wanted || q.info === wanted);
  if (!chosen) fail(`CUPS has no printer named "${wanted}" (${queues.map((q) => q.queue).join(', ') || 'none'})`);
} else {
  const queue = /destination: (\S+)/.exec(lpstat('-d'))?.[1];
  chosen = queues.find((q) => q.queue === queue);
  if (!chosen) fail('CUPS has no default printer: name one with --printer');
}

const pk = loadAddonNamed('printkitlink');
const call = (name, text) => new Promise((resolve) => pk[name](text, resolve));
const json = async (name, value) => JSON.parse(await call(name, typeof value === 'string' ? value : JSON.stringify(value)));
const base = fs.mkdtempSync(path.join(os.tmpdir(), 'print-photo-'));
let status = 1;
try {
  await new Promise((r) => pk.initSDK(JSON.stringify({ basePath: base }), r,
    path.join(process.env.ORVANE_BUILD_DIR, 'lib', 'libprintkit.so')));
  // Discovery answers once per printer it keeps, the last answer marked complete.
  const found = await new Promise((resolve) => {
    const answers = [];
    pk.startDiscovery('{"time":0}', (a) => {
      const answer = typeof a === 'string' ? JSON.parse(a) : a;
      answers.push(answer);
      if (answer?.isComplete !== 'false') resolve(answers);
    });
  });
  // The SDK's printer id is the MD5 of the printer's name.
  const wantedId = createHash('md5').update(chosen.info, 'utf8').digest('hex');
  const printer = found.find((p) => p?.printerId === wantedId);
  if (!printer) {
    console.error(`print-photo: "${chosen.info}" (CUPS queue ${chosen.queue}) is not a printer the print SDK supports`);
    status = 3;
  } else {
    const id = printer.printerId;
    // What the printer can do, as its driver says: the job is checked against it.
    const capability = await json('getCapability', { printerId: id });
    if (capability.result !== 'true') throw new Error(`getCapability answered ${JSON.stringify(capability)}`);
    const image = await createPrintImage(pk, { url: photo, shortSize: 400 });
    await json('setAutoImageFixParam', { 'print-image-id': image.id, processType: 1001, autoRedEyeFlag: false,
      expWBFlag: true, crFlag: true, sceneManualSetting: -1 });
    await call('execFinal', image.id);
    const printFile = path.join(base, 'image', `${image.id}.bmp`);
    const current = await json('getCurrentImgSettings', { printerId: id });
    await json('setCurrentImgSettings', dialogSettings(current, capability, id, copies));
    const job = await json('createImgJob', { printerId: id, printImage: [printFile] });
    if (!job.jobId) throw new Error(`createImgJob answered ${JSON.stringify(job)}`);
    // executePrint answers when the printer has ended the job, printed or not.
    const end = await json('executePrint', { jobId: job.jobId });
    const printed = end.result === 'true';
    console.log(`job ${job.jobId} to "${chosen.info}" (CUPS queue ${chosen.queue}), ${copies} cop${copies === 1 ? 'y' : 'ies'}: ` +
      (printed ? `printed (${end.jobStatus})` : `failed (${end.code} ${end.message})`));
    status = printed ? 0 : 1;
  }
} catch (e) {
  console.error(`print-photo: ${e.message}`);
} finally {
  await new Promise((r) => pk.termSDK('{}', r));
  fs.rmSync(base, { recursive: true, force: true });
}
process.exit(status);
