// png.mjs -- a strict PNG reader for the tests: chunks and their CRCs, zlib's checksum, filters.
import { crc32, inflateSync } from 'node:zlib';

const channelsOf = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

// The bytes of one scanline with its filter undone, given the previous one (bpp bytes a pixel).
function unfilter(type, line, previous, bpp) {
  const out = Buffer.alloc(line.length);
  for (let i = 0; i < line.length; i++) {
    const a = i >= bpp ? out[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
    let predictor = 0;
    if (type === 1) predictor = a;
    else if (type === 2) predictor = b;
    else if (type === 3) predictor = (a + b) >> 1;
    else if (type === 4) {
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    } else if (type !== 0) throw new Error(`bad filter type ${type}`);
    out[i] = (line[i] + predictor) & 0xFF;
  }
  return out;
}

// Decodes an 8-bit, non-interlaced PNG: { width, height, colorType, channels, palette, pixels },
// pixels being the samples row by row (colour indices for an indexed image). Throws on any
// damage: a bad signature, a chunk whose CRC does not match, a zlib stream that does not check.
export function decodePng(bytes) {
  const png = Buffer.from(bytes);
  if (!png.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]))) throw new Error('not a PNG');
  let header = null, palette = null;
  const data = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (crc32(png.subarray(at + 4, at + 8 + length)) !== png.readUInt32BE(at + 8 + length)) throw new Error(`${type}: bad CRC`);
    if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colorType: body[9], interlace: body[12] };
    else if (type === 'PLTE') palette = Buffer.from(body);
    else if (type === 'IDAT') data.push(body);
    else if (type === 'IEND') break;
    at += 12 + length;
  }
  if (!header || header.depth !== 8 || header.interlace !== 0) throw new Error('only 8-bit, non-interlaced images are read here');
  const channels = channelsOf[header.colorType], stride = header.width * channels;
  const raw = inflateSync(Buffer.concat(data));
  if (raw.length !== header.height * (stride + 1)) throw new Error('image data of the wrong size');
  const pixels = Buffer.alloc(header.height * stride);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < header.height; y++) {
    const start = y * (stride + 1);
    previous = unfilter(raw[start], raw.subarray(start + 1, start + 1 + stride), previous, channels);
    previous.copy(pixels, y * stride);
  }
  return { width: header.width, height: header.height, colorType: header.colorType, channels, palette, pixels };
}

// The PNG of a data: URI.
export function fromDataUri(uri) {
  const prefix = 'data:image/png;base64,';
  if (!uri.startsWith(prefix)) throw new Error('not a PNG data URI');
  return Buffer.from(uri.slice(prefix.length), 'base64');
}
