// The print road's stand-ins: a printer that speaks the printer command
// protocol in a spooler of the test bed's printers, registered as an earlier
// session left it, served by the simulated printer; and generated photos.
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const printerName = 'Orvane PX-110';
export const printerId = crypto.createHash('md5').update(printerName).digest('hex');

// A spooler of the test bed's printers with one more: its driver gives the
// SDK no binding of its own, so the SDK prints to it in printer commands.
export function installPrintSpooler(root, buildDir) {
  const spooler = path.join(root, 'spooler');
  fs.cpSync(path.join(buildDir, 'testbed', 'spooler'), spooler, { recursive: true });
  const printers = JSON.parse(fs.readFileSync(path.join(spooler, 'printers.json'), 'utf8'));
  printers.drivers['Orvane PX-110 Series'] = {
    manufacturer: 'Orvane', configFile: 'drivers/LFP9000/libNONE.so', driverPath: 'drivers/LFP9000/ORVXDRV.DLL',
    dataFile: 'drivers/LFP9000/ORVX.DAT', dependentFiles: ['drivers/LFP9000/ORVXDA.CAB'], model: 'drivers/LFP9000/model.json' };
  printers.printers.push({ name: printerName, portName: 'USB010', driverName: 'Orvane PX-110 Series' });
  fs.writeFileSync(path.join(spooler, 'printers.json'), JSON.stringify(printers, null, 2));
  fs.mkdirSync(path.join(root, 'data', 'Orvane'), { recursive: true });
  fs.writeFileSync(path.join(root, 'data', 'Orvane', 'platform.json'), JSON.stringify({
    spoolerFolder: spooler, portFolder: path.join(root, 'ports'), spoolJobFolder: path.join(root, 'jobs') }));
}

// The printer as an earlier session registered it.
export function registerPrinter(base, id) {
  const folder = path.join(base, 'settings', 'printer');
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'printer_list.json'), JSON.stringify({ [id]: '1' }));
  const unset = Array.from({ length: 25 }, (_, i) => (i === 11 ? 0 : -1));
  fs.writeFileSync(path.join(folder, 'common_printer_1.json'), JSON.stringify({
    OSVersion: '', connectType: 1, deviceCategory: 1, deviceID: '', docSetting: unset, imgSetting: unset,
    ipAddress: '', macAddress: '', modelName: 'Orvane PX-110 Series', pdrID: '', portName: 'USB010',
    printerModelName: printerName, printerNameOfDriver: printerName }));
}

// The simulated printer of `model` on `port`, recording what it prints in
// `records`, with the fault modes `faults` ("silent", ...).
export function startPrinter(buildDir, env, records, { model = 'consumer', port = 'USB010', faults = [] } = {}) {
  const printer = spawn(path.join(buildDir, 'testbed', 'bin', 'simprinter'),
    ['--model', path.join(buildDir, 'testbed', 'printers', model), '--port', port, '--record', records, ...faults],
    { env, stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let said = '';
    printer.stdout.on('data', (chunk) => {
      said += chunk;
      if (said.includes('records ')) resolve(printer);
    });
    printer.on('exit', (code) => reject(new Error(`simprinter ended (${code}) before it was ready`)));
  });
}

// A print road through `pk` (see startPrintRoad, with `faults`): `close`
// ends the SDK, then the printer, and removes the root.
export async function openPrintRoad(buildDir, pk, { faults = [] } = {}) {
  const road = await startPrintRoad(buildDir, 'printroad-', { faults });
  const close = async () => {
    await new Promise((resolve) => pk.termSDK('{}', resolve));
    road.printer.kill('SIGTERM');
    await new Promise((resolve) => road.printer.on('exit', resolve));
    fs.rmSync(road.root, { recursive: true, force: true });
  };
  return { ...road, close };
}

// Photos of these sizes as JPEG files in `folder`; answers their paths.
export function makePhotos(buildDir, folder, sizes) {
  return sizes.map(([w, h], i) => {
    const photo = path.join(folder, `photo-${i + 1}.jpg`);
    execFileSync(path.join(buildDir, 'testbed', 'bin', 'photomake'), [photo, String(w), String(h)]);
    return photo;
  });
}

// All of the above in a fresh folder named after `prefix`, which becomes the
// process's home (HOME and XDG_DATA_HOME): answers the folder, the SDK's base
// folder with the printer registered, the printer's records folder and the
// running simulated printer (with `faults`).
export async function startPrintRoad(buildDir, prefix, { faults = [] } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  installPrintSpooler(root, buildDir);
  process.env.HOME = root;
  process.env.XDG_DATA_HOME = path.join(root, 'data');
  const base = path.join(root, 'sdk');
  registerPrinter(base, printerId);
  const records = path.join(root, 'printed');
  const printer = await startPrinter(buildDir, { ...process.env }, records, { faults });
  return { root, base, records, printer };
}

// The printer-command stream the simulated printer received for the job
// whose record is in `folder`: each command as it was sent, each page's data
// after its SendData.
export function printedStream(folder) {
  const record = JSON.parse(fs.readFileSync(path.join(folder, 'record.json'), 'utf8'));
  return Buffer.concat(record.commands.flatMap((c) => [Buffer.from(c.command),
    ...(c.operation === 'SendData' ? [fs.readFileSync(path.join(folder, record.pages[c.page - 1]))] : [])]));
}
