// The demo's pages made to open anywhere: the images they refer to beside
// them, in formats a viewer reads, and a photo in a frame.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

// The user's part on a page: a photo dropped into the frame that `frame`
// matches (a rect, its position 0 where it names none), cut to fill it.
export function withPhotoInFrame(page, frame, photo) {
  return page.replace(frame, (rect) => {
    const at = (name) => rect.match(new RegExp(` ${name}="([\\d.]+)"`))?.[1] ?? '0';
    const [x, y, w, h] = ['x', 'y', 'width', 'height'].map(at);
    return `${rect}
  <clipPath id="photo_frame_clip"><rect x="${x}" y="${y}" width="${w}" height="${h}"/></clipPath>
  <image x="${x}" y="${y}" width="${w}" height="${h}" preserveAspectRatio="xMidYMid slice" clip-path="url(#photo_frame_clip)" xlink:href="${photo}"/>`;
  });
}

// The file name extension of a picture's bytes, or null for neither a PNG nor a JPEG.
function pictureKind(bytes) {
  if (bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return 'png';
  if (bytes.length > 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'jpg';
  return null;
}

// A page of a template that opens anywhere: every image it keeps in the image
// container, decoded by the data manager (`ws`) from the work's `templates`
// folder, written beside the page as the PNG or JPEG it holds, and a photo in
// its first image frame. The page becomes `file`, in a folder of its own made afresh.
export async function openablePage(ws, buildDir, pageData, templates, file) {
  const folder = path.dirname(file);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(path.join(folder, 'images'), { recursive: true });
  let page = pageData;
  for (const href of new Set([...pageData.matchAll(/xlink:href="(images\/[^"/]+)\.vqk"/g)].map((m) => m[1]))) {
    const answer = await ws.execute('decodeTemplateImage', JSON.stringify({ path: path.join(templates, `${href}.vqk`) }));
    const bytes = Buffer.from(answer, 'base64');
    const kind = pictureKind(bytes);
    if (!kind) continue;
    fs.writeFileSync(path.join(folder, `${href}.${kind}`), bytes);
    page = page.replaceAll(`"${href}.vqk"`, `"${href}.${kind}"`);
  }
  execFileSync(path.join(buildDir, 'testbed', 'bin', 'photomake'), [path.join(folder, 'images', 'frame-photo.jpg'), '1200', '900']);
  page = withPhotoInFrame(page, /(?<=<g id="slot\d+">)<rect [^>]*\/>/, 'images/frame-photo.jpg');
  fs.writeFileSync(file, page);
}
