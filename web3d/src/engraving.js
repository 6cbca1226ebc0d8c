// Inscriptions, portraits and decor are painted on canvases that become textures of the stela
// faces and plates: no text of the design ever becomes part of the document.
import { decorPicture, fontList, picture, safePictureUrl } from './assets.js';

export function num(value, fallback, min = -Infinity, max = Infinity) {
  const n = typeof value === 'number' && Number.isFinite(value) ? value : fallback;
  return Math.min(max, Math.max(min, n));
}

export function text(value) {
  return typeof value === 'string' ? value : '';
}

export function textList(value, limit = 40) {
  return Array.isArray(value) ? value.filter((v) => typeof v === 'string').slice(0, limit) : [];
}

function luminance(hex) {
  const m = /^#?([0-9a-fA-F]{6})$/.exec(hex || '');
  if (!m) return 0.2;
  const v = parseInt(m[1], 16);
  return (0.2126 * ((v >> 16) & 255) + 0.7152 * ((v >> 8) & 255) + 0.0722 * (v & 255)) / 255;
}

// Letter colour by style; a plain engraving shows light on dark stone and dark on light stone.
export function letterLook(style, graniteColor) {
  const light = luminance(graniteColor) > 0.55;
  switch (style) {
    case 'engrave_white':
      return { fill: '#f4f4f2', relief: false };
    case 'engrave_black':
      return { fill: '#141414', relief: false };
    case 'engrave_gold':
      return { fill: '#d9b45a', relief: false };
    case 'metal_gold':
      return { fill: '#b8904a', relief: true };
    case 'metal_steel':
      return { fill: '#c9ced3', relief: true };
    default:
      return { fill: light ? '#3a3835' : '#d8d8d4', relief: false };
  }
}

function setFont(ctx, px, fontId) {
  ctx.font = `${Math.max(4, Math.round(px))}px ${fontList(fontId)}`;
}

// One line centred at (x, y), shrunk to maxWidth.
function drawLine(ctx, line, x, y, px, fontId, maxWidth, look) {
  setFont(ctx, px, fontId);
  let w = ctx.measureText(line).width;
  if (w > maxWidth && w > 0) {
    setFont(ctx, (px * maxWidth) / w, fontId);
    w = maxWidth;
  }
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  if (look.relief) {
    ctx.fillStyle = 'rgba(0,0,0,0.55)';
    ctx.fillText(line, x + px * 0.04, y + px * 0.05);
  }
  ctx.fillStyle = look.fill;
  ctx.fillText(line, x, y);
}

// Breaks a text into lines no wider than maxWidth (words kept whole, line breaks kept).
function wrap(ctx, value, px, fontId, maxWidth) {
  setFont(ctx, px, fontId);
  const out = [];
  for (const para of value.split(/\r?\n/)) {
    let line = '';
    for (const word of para.split(/\s+/).filter(Boolean)) {
      const next = line ? `${line} ${word}` : word;
      if (line && ctx.measureText(next).width > maxWidth) {
        out.push(line);
        line = word;
      } else {
        line = next;
      }
    }
    if (line) out.push(line);
  }
  return out.slice(0, 12);
}

function shapePath(ctx, shape, x, y, w, h) {
  ctx.beginPath();
  if (shape === 'oval') {
    ctx.ellipse(x + w / 2, y + h / 2, w / 2, h / 2, 0, 0, Math.PI * 2);
  } else if (shape === 'arch') {
    ctx.moveTo(x, y + h);
    ctx.lineTo(x, y + w / 2);
    ctx.arc(x + w / 2, y + w / 2, w / 2, Math.PI, 0);
    ctx.lineTo(x + w, y + h);
    ctx.closePath();
  } else if (shape === 'heart') {
    const cx = x + w / 2;
    ctx.moveTo(cx, y + h);
    ctx.bezierCurveTo(x - w * 0.05, y + h * 0.6, x, y + h * 0.05, cx - w * 0.25, y + h * 0.05);
    ctx.bezierCurveTo(cx - w * 0.08, y + h * 0.05, cx, y + h * 0.2, cx, y + h * 0.28);
    ctx.bezierCurveTo(cx, y + h * 0.2, cx + w * 0.08, y + h * 0.05, cx + w * 0.25, y + h * 0.05);
    ctx.bezierCurveTo(x + w, y + h * 0.05, x + w * 1.05, y + h * 0.6, cx, y + h);
    ctx.closePath();
  } else {
    ctx.rect(x, y, w, h);
  }
}

function drawCover(ctx, img, x, y, w, h) {
  const s = Math.max(w / img.naturalWidth, h / img.naturalHeight);
  const sw = w / s;
  const sh = h / s;
  ctx.drawImage(img, (img.naturalWidth - sw) / 2, (img.naturalHeight - sh) / 2, sw, sh, x, y, w, h);
}

// An engraved portrait: the picture's brightness becomes the letter colour's coverage.
function engravedPortrait(img, w, h, look) {
  const c = document.createElement('canvas');
  c.width = Math.max(1, Math.round(w));
  c.height = Math.max(1, Math.round(h));
  const g = c.getContext('2d', { willReadFrequently: true });
  if (!g) return c;
  drawCover(g, img, 0, 0, c.width, c.height);
  const data = g.getImageData(0, 0, c.width, c.height);
  const m = /^#([0-9a-f]{6})$/i.exec(look.fill);
  const rgb = m ? parseInt(m[1], 16) : 0xdddddd;
  const dark = luminance(look.fill) < 0.5;
  const px = data.data;
  for (let i = 0; i < px.length; i += 4) {
    const l = (0.2126 * px[i] + 0.7152 * px[i + 1] + 0.0722 * px[i + 2]) / 255;
    px[i] = (rgb >> 16) & 255;
    px[i + 1] = (rgb >> 8) & 255;
    px[i + 2] = rgb & 255;
    px[i + 3] = Math.round(255 * (dark ? 1 - l : l) * (px[i + 3] / 255));
  }
  g.putImageData(data, 0, 0);
  return c;
}

function drawPortrait(ctx, url, x, y, w, h, eng, look) {
  const img = picture(safePictureUrl(url));
  if (!img) return;
  ctx.save();
  shapePath(ctx, eng.portraitShape, x, y, w, h);
  ctx.clip();
  if (eng.portraitMode === 'ceramic') {
    if (eng.portraitColor === false) ctx.filter = 'grayscale(1)';
    drawCover(ctx, img, x, y, w, h);
    ctx.filter = 'none';
  } else {
    ctx.drawImage(engravedPortrait(img, w, h, look), x, y, w, h);
  }
  ctx.restore();
  if (eng.portraitMode === 'ceramic' && eng.portraitFrame === 'gold') {
    ctx.save();
    shapePath(ctx, eng.portraitShape, x, y, w, h);
    ctx.lineWidth = Math.max(2, w * 0.045);
    const grad = ctx.createLinearGradient(x, y, x + w, y + h);
    grad.addColorStop(0, '#f3dc8f');
    grad.addColorStop(0.5, '#b8892f');
    grad.addColorStop(1, '#f0d27a');
    ctx.strokeStyle = grad;
    ctx.stroke();
    ctx.restore();
  }
}

function drawDecor(ctx, id, cx, cy, size, look) {
  const img = decorPicture(id);
  if (!img) return;
  const c = document.createElement('canvas');
  c.width = c.height = Math.max(1, Math.round(size));
  const g = c.getContext('2d');
  if (!g) return;
  g.drawImage(img, 0, 0, c.width, c.height);
  g.globalCompositeOperation = 'source-in';
  g.fillStyle = look.fill;
  g.fillRect(0, 0, c.width, c.height);
  ctx.drawImage(c, cx - size / 2, cy - size / 2, size, size);
}

function personsOf(eng) {
  const list = Array.isArray(eng.persons) ? eng.persons.slice(0, 4) : [];
  return list
    .filter((p) => p && typeof p === 'object')
    .map((p) => {
      const off = p.off && typeof p.off === 'object' ? p.off : {};
      return {
        portrait: safePictureUrl(p.portrait),
        lines: textList(p.lines, 8),
        dx: num(off.dx, 0, -1, 1),
        dy: num(off.dy, 0, -1, 2),
        scale: num(off.scale, 1, 0.2, 3),
      };
    });
}

// The front face: persons in columns (portrait, then lines), the epitaph below them and the
// decor in its corner. Offsets are fractions of the stela width; a positive dy moves down.
export function paintFront(ctx, W, H, eng, look, safeTop) {
  ctx.clearRect(0, 0, W, H);
  if (!eng || eng.on === false) return;
  const size = num(eng.size, 1, 0.3, 3);
  const font = text(eng.font);
  const areaTop = H * (1 - safeTop) + W * 0.06;
  const areaBottom = H * 0.95;
  const persons = personsOf(eng);
  const n = Math.max(1, persons.length);
  const colW = (W * 0.9) / n;
  const hasPortrait = persons.some((p) => p.portrait);
  const portraitW = Math.min(colW * 0.72, W * 0.36);
  const portraitH = portraitW * 1.3;
  const base = Math.min(W * 0.085, colW * 0.19) * size;
  let blockBottom = areaTop;
  persons.forEach((p, i) => {
    const cx = W * 0.05 + colW * (i + 0.5);
    let y = areaTop;
    if (p.portrait) {
      const pw = portraitW * p.scale;
      const ph = portraitH * p.scale;
      drawPortrait(ctx, p.portrait, cx - pw / 2 + p.dx * W, y + p.dy * W, pw, ph, eng, look);
    }
    if (hasPortrait) y += portraitH + base * 0.6;
    p.lines.forEach((line, k) => {
      const px = k === 0 ? base : base * 0.78;
      y += px * 0.62;
      drawLine(ctx, line, cx, y, px, font, colW * 0.94, look);
      y += px * 0.72;
    });
    blockBottom = Math.max(blockBottom, y);
  });

  const epitaph = text(eng.epitaph).trim();
  if (epitaph) {
    const epi = eng.epi && typeof eng.epi === 'object' ? eng.epi : {};
    const epiFont = text(epi.font) || font;
    const px = W * 0.05 * size * num(epi.scale, 1, 0.2, 4);
    const lines = wrap(ctx, epitaph, px, epiFont, W * 0.84);
    let y = Math.max(blockBottom + px, Math.min(areaBottom - lines.length * px * 1.25, blockBottom + px * 2));
    y += num(epi.dy, 0, -2, 2) * W;
    const x = W / 2 + num(epi.dx, 0, -1, 1) * W;
    for (const line of lines) {
      drawLine(ctx, line, x, y, px, epiFont, W * 0.9, look);
      y += px * 1.25;
    }
  }

  const decor = eng.decor && typeof eng.decor === 'object' ? eng.decor : {};
  if (typeof decor.type === 'string' && decor.type !== 'none') {
    const s = W * 0.26 * num(decor.scale, 1, 0.2, 4);
    const pos = text(decor.pos);
    const left = pos === 'tl' || pos === 'bl';
    const top = pos === 'tl' || pos === 'tr';
    const cx = (left ? W * 0.06 + s / 2 : W * 0.94 - s / 2) + num(decor.dx, 0, -2, 2) * W;
    const cy = (top ? areaTop + s / 2 : areaBottom - s / 2) + num(decor.dy, 0, -2, 2) * W;
    drawDecor(ctx, decor.type, cx, cy, s, look);
  }
}

// The back face: its picture, decor and lines at the top, centre or bottom.
export function paintBack(ctx, W, H, eng, look, safeTop) {
  ctx.clearRect(0, 0, W, H);
  if (!eng) return;
  const back = eng.back && typeof eng.back === 'object' ? eng.back : {};
  const areaTop = H * (1 - safeTop) + W * 0.06;
  const areaBottom = H * 0.95;
  const font = text(eng.font);
  const px = W * 0.06 * num(eng.size, 1, 0.3, 3);
  const lines = textList(back.lines, 30);
  const portrait = safePictureUrl(back.portrait);
  if (portrait) {
    const img = picture(portrait);
    if (img) {
      const w = W * 0.45 * num(back.iscale, 1, 0.2, 4);
      const h = (w * img.naturalHeight) / Math.max(1, img.naturalWidth);
      const x = W / 2 - w / 2 + num(back.idx, 0, -2, 2) * W;
      const y = (areaTop + areaBottom) / 2 - h / 2 + num(back.idy, 0, -2, 2) * W;
      drawPortrait(ctx, portrait, x, y, w, h, { ...eng, portraitShape: 'rect' }, look);
    }
  }
  if (typeof back.decor === 'string' && back.decor !== 'none') {
    const s = W * 0.26 * num(back.dscale, 1, 0.2, 4);
    drawDecor(
      ctx,
      back.decor,
      W / 2 + num(back.ddx, 0, -2, 2) * W,
      areaTop + s / 2 + num(back.ddy, 0, -2, 2) * W,
      s,
      look,
    );
  }
  if (lines.length) {
    const blockH = lines.length * px * 1.3;
    const pos = text(back.pos);
    let y =
      pos === 'top' ? areaTop + px : pos === 'bottom' ? areaBottom - blockH : (areaTop + areaBottom - blockH) / 2;
    for (const line of lines) {
      drawLine(ctx, line, W / 2, y + px * 0.5, px, font, W * 0.88, look);
      y += px * 1.3;
    }
  }
}

// A plate lying in front of the stela: its lines centred, offsets as fractions of its width.
export function paintPlate(ctx, W, H, plate, fontId, look) {
  ctx.clearRect(0, 0, W, H);
  const lines = plate ? textList(plate.lines, 20) : [];
  if (!lines.length) return;
  const px = Math.min(W * 0.08, (H * 0.7) / (lines.length * 1.3)) * num(plate.scale, 1, 0.2, 4);
  let y = H / 2 - (lines.length * px * 1.3) / 2 + px * 0.65 + num(plate.dy, 0, -2, 2) * W;
  const x = W / 2 + num(plate.dx, 0, -2, 2) * W;
  for (const line of lines) {
    drawLine(ctx, line, x, y, px, fontId, W * 0.9, look);
    y += px * 1.3;
  }
}

// The data URLs the engraving uses, so that older ones can be let go.
export function picturesOf(eng) {
  const keep = new Set();
  if (!eng) return keep;
  for (const p of personsOf(eng)) if (p.portrait) keep.add(p.portrait);
  const back = eng.back && typeof eng.back === 'object' ? eng.back : {};
  const b = safePictureUrl(back.portrait);
  if (b) keep.add(b);
  return keep;
}
