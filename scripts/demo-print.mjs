// The print road of the demo: a printer that speaks the printer command
// protocol, served by the simulated printer, prints three generated photos
// through the print SDK (pkcall over libprintkit.so); the pages it printed
// are left in build/<preset>/demo/printed.
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const printerName = 'Orvane PX-110';

// A spooler of the test bed's printers with one more: its driver gives the
// SDK no binding of its own, so the SDK prints to it in printer commands.
function installPrintSpooler(root, buildDir) {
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
function registerPrinter(base, id) {
  const folder = path.join(base, 'settings', 'printer');
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'printer_list.json'), JSON.stringify({ [id]: '1' }));
  const unset = Array.from({ length: 25 }, (_, i) => (i === 11 ? 0 : -1));
  fs.writeFileSync(path.join(folder, 'common_printer_1.json'), JSON.stringify({
    OSVersion: '', connectType: 1, deviceCategory: 1, deviceID: '', docSetting: unset, imgSetting: unset,
    ipAddress: '', macAddress: '', modelName: 'Orvane PX-110 Series', pdrID: '', portName: 'USB010',
    printerModelName: printerName, printerNameOfDriver: printerName }));
}

function startPrinter(buildDir, env, records) {
  const printer = spawn(path.join(buildDir, 'bin', 'simprinter'),
    ['--model', path.join(buildDir, 'testbed', 'printers', 'consumer'), '--port', 'USB010', '--record', records],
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

export async function printRoad(root, buildDir, show) {
  const printRoot = path.join(root, 'print');
  installPrintSpooler(printRoot, buildDir);
  const env = { ...process.env, HOME: printRoot, XDG_DATA_HOME: path.join(printRoot, 'data') };
  const base = path.join(printRoot, 'sdk');
  const id = crypto.createHash('md5').update(printerName).digest('hex');
  registerPrinter(base, id);
  const records = path.join(buildDir, 'demo', 'printed');
  fs.rmSync(records, { recursive: true, force: true });
  const photos = [[1800, 1200], [1200, 1800], [1500, 1500]].map(([w, h], i) => {
    const photo = path.join(printRoot, `photo-${i + 1}.jpg`);
    execFileSync(path.join(buildDir, 'bin', 'photomake'), [photo, String(w), String(h)]);
    return photo;
  });
  show('generated photos', photos.map((p) => path.basename(p)).join(', '));
  const printer = await startPrinter(buildDir, env, records);
  try {
    const calls = [
      ['initSdk', JSON.stringify({ basePath: base })],
      ['getRegisteredPrinterList'],
      ['getCapability', JSON.stringify({ printerId: id })],
      ['createImgJob', JSON.stringify({ printerId: id, printImage: photos })],
      ['executePrint', '{"jobId":"1"}'],
      ['checkJobStatus', '{"jobId":"1"}'],
      ['termSDK'],
    ];
    const out = execFileSync(path.join(buildDir, 'bin', 'pkcall'),
      [path.join(buildDir, 'lib', 'libprintkit.so'), ...calls.flat()], { env, encoding: 'utf8' });
    const answers = out.trimEnd().split('\n');
    calls.forEach(([name], i) => {
      const answer = answers[i] ?? '';
      show(`pkcall ${name}`, answer.length > 160 ? `${answer.slice(0, 157)}...` : answer);
    });
  } finally {
    printer.kill('SIGTERM');
    await new Promise((resolve) => printer.on('exit', resolve));
  }
  for (const job of fs.readdirSync(path.join(printRoot, 'jobs')).filter((n) => n.endsWith('.json'))) {
    const status = JSON.parse(fs.readFileSync(path.join(printRoot, 'jobs', job), 'utf8'));
    show(`spooler job ${status.id}`, `${status.status}, ${status.pages} pages, ${status.bytes} bytes to ${status.port}`);
  }
  const folder = path.join(records, 'job-1');
  const record = JSON.parse(fs.readFileSync(path.join(folder, 'record.json'), 'utf8'));
  show('the printer printed', `${record.result}: ${record.commands.map((c) => c.operation).join(', ')}`);
  for (const page of record.pages) show('  page', path.join(folder, page));
}
