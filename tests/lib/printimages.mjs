// Print images through printkitlink, shared by the demo and the tests.

// createImage, asked again while the SDK's first clean-up still runs (it
// answers 2001 until then; the clean-up of a fresh base folder is short).
export async function createPrintImage(pk, request) {
  for (;;) {
    const answer = JSON.parse(await new Promise((resolve) => pk.createImage(JSON.stringify(request), resolve)));
    if (answer.code !== 2001) {
      if (!answer.id) throw new Error(`createImage answered ${JSON.stringify(answer)}`);
      return answer;
    }
    await new Promise((resolve) => setImmediate(resolve));
  }
}

// The settings a print dialog submits: the printer's current ones with the
// copies the user picked, and where the printer offers a choice but names no
// default, the first entry of its list.
export function dialogSettings(current, capability, printerId, copies) {
  const chosen = { ...current, printerId, copies };
  delete chosen.result;
  for (const [key, value] of Object.entries(chosen)) {
    const list = capability[`${key}List`];
    if (value === '' && Array.isArray(list) && list.length > 0) chosen[key] = list[0];
  }
  return chosen;
}

// Width and height of a JPEG data URL, from its frame header.
export function jpegSize(dataUrl) {
  const jpeg = Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
  for (let i = 2; i + 9 < jpeg.length;) {
    const marker = jpeg[i + 1];
    if (marker >= 0xc0 && marker <= 0xc3) return [jpeg.readUInt16BE(i + 7), jpeg.readUInt16BE(i + 5)];
    i += 2 + jpeg.readUInt16BE(i + 2);
  }
  return [0, 0];
}
