// The monument's solids and the plot with its fence. The scene is in metres (the design's
// centimetres / 100): x across the plot, y up, z from the head of the grave towards its foot;
// the stela's front looks along +z.
import * as THREE from 'three';
import { mergeGeometries } from 'three/examples/jsm/utils/BufferGeometryUtils.js';
import { num, text } from './engraving.js';

const CM = 0.01;

// Drops degenerate triangles, mends normals and projects texture coordinates by the face's main
// axis, so that the granite grain keeps its scale on every face (60 cm per tile).
export function stoneGeometry(source, tile = 0.6) {
  const g = source.index ? source.toNonIndexed() : source;
  const pos = g.getAttribute('position');
  const nrm = g.getAttribute('normal');
  const outPos = [];
  const outNrm = [];
  const outUv = [];
  const a = new THREE.Vector3();
  const b = new THREE.Vector3();
  const c = new THREE.Vector3();
  const face = new THREE.Vector3();
  const n = new THREE.Vector3();
  for (let i = 0; i + 2 < pos.count; i += 3) {
    a.fromBufferAttribute(pos, i);
    b.fromBufferAttribute(pos, i + 1);
    c.fromBufferAttribute(pos, i + 2);
    face.subVectors(c, b).cross(new THREE.Vector3().subVectors(a, b));
    if (face.length() < 1e-12) continue;
    face.normalize();
    const ax = Math.abs(face.x);
    const ay = Math.abs(face.y);
    const az = Math.abs(face.z);
    for (const [k, v] of [
      [i, a],
      [i + 1, b],
      [i + 2, c],
    ]) {
      if (nrm) n.fromBufferAttribute(nrm, k);
      if (!nrm || !(n.length() > 1e-6)) n.copy(face);
      n.normalize();
      outPos.push(v.x, v.y, v.z);
      outNrm.push(n.x, n.y, n.z);
      if (ax >= ay && ax >= az) outUv.push(v.z / tile, v.y / tile);
      else if (ay >= az) outUv.push(v.x / tile, v.z / tile);
      else outUv.push(v.x / tile, v.y / tile);
    }
  }
  const out = new THREE.BufferGeometry();
  out.setAttribute('position', new THREE.Float32BufferAttribute(outPos, 3));
  out.setAttribute('normal', new THREE.Float32BufferAttribute(outNrm, 3));
  out.setAttribute('uv', new THREE.Float32BufferAttribute(outUv, 2));
  if (g !== source) g.dispose();
  source.dispose();
  return out;
}

function box(w, h, d, x, y, z) {
  const g = new THREE.BoxGeometry(Math.max(w, 0.001), Math.max(h, 0.001), Math.max(d, 0.001));
  g.translate(x, y, z);
  return g;
}

// The stela outline in its own frame, x −0.5…0.5 of the width and y 0 (base)…1 (top), with the
// fraction of the height below which inscriptions are safe.
export function stelaOutline(stela, w, h) {
  const shape = text(stela.shape);
  if (shape === 'model' && Array.isArray(stela.contour)) {
    const pts = stela.contour
      .filter((p) => Array.isArray(p) && Number.isFinite(p[0]) && Number.isFinite(p[1]))
      .map((p) => [num(p[0], 0, -0.5, 0.5), num(p[1], 0, 0, 1)]);
    if (pts.length >= 3) return { pts, safeTop: num(stela.safeTop, 0.78, 0.2, 1) };
  }
  const top = (u) => 1;
  let topFn = top;
  let safeTop = 0.94;
  const steps = 24;
  if (shape === 'arch') {
    const rise = 0.14;
    topFn = (u) => 1 - rise + rise * Math.sqrt(Math.max(0, 1 - 4 * u * u));
    safeTop = 0.84;
  } else if (shape === 'round') {
    const r = Math.min(0.5 * (w / h), 0.6); // a half circle of the width, as a fraction of h
    topFn = (u) => 1 - r + r * Math.sqrt(Math.max(0, 1 - 4 * u * u));
    safeTop = 1 - r * 0.75;
  } else if (shape === 'wave') {
    const a = 0.1;
    topFn = (u) => 1 - a + a * (0.5 + 0.5 * Math.cos(3 * Math.PI * u));
    safeTop = 0.86;
  } else if (shape === 'slant') {
    topFn = (u) => 1 - 0.18 * (u + 0.5);
    safeTop = 0.78;
  } else if (shape === 'model') {
    safeTop = num(stela.safeTop, 0.78, 0.2, 1);
  }
  const pts = [
    [-0.5, 0],
    [0.5, 0],
  ];
  for (let i = steps; i >= 0; i--) {
    const u = -0.5 + i / steps;
    pts.push([u, topFn(u)]);
  }
  return { pts: topFn === top ? [...pts.slice(0, 2), [0.5, 1], [-0.5, 1]] : pts, safeTop };
}

function stelaGeometry(outline, w, h, d, bevel) {
  const shape = new THREE.Shape(outline.pts.map(([x, y]) => new THREE.Vector2(x * w, y * h)));
  const b = Math.min(bevel, d * 0.3, w * 0.2, h * 0.2);
  const g = new THREE.ExtrudeGeometry(shape, {
    depth: Math.max(0.002, d - 2 * b),
    curveSegments: 8,
    bevelEnabled: b > 0.0005,
    bevelThickness: b,
    bevelSize: b,
    bevelOffset: -b,
    bevelSegments: 2,
  });
  g.translate(0, 0, -(d - 2 * b) / 2);
  return g;
}

function vaseGeometry() {
  const pts = [
    [0.0, 0],
    [0.07, 0],
    [0.07, 0.03],
    [0.045, 0.05],
    [0.06, 0.14],
    [0.07, 0.22],
    [0.065, 0.28],
    [0.075, 0.3],
    [0.0, 0.3],
  ].map(([x, y]) => new THREE.Vector2(x, y));
  return new THREE.LatheGeometry(pts, 20);
}

function ballGeometry() {
  const base = box(0.14, 0.06, 0.14, 0, 0.03, 0);
  const ball = new THREE.SphereGeometry(0.08, 20, 14);
  ball.translate(0, 0.06 + 0.075, 0);
  return mergeGeometries([base.toNonIndexed(), ball.toNonIndexed()]);
}

// A plate lying flat, its foot edge waved when the shape says so (deeper on the cut side).
function plateGeometry(w, l, t, plate) {
  const shape = new THREE.Shape();
  shape.moveTo(-w / 2, 0);
  shape.lineTo(w / 2, 0);
  if (text(plate.shape) === 'wave_edge') {
    const amp = num(plate.amp, 15, 0, 80) * CM;
    const deepRight = text(plate.side) !== 'left';
    const steps = 24;
    for (let i = steps; i >= 0; i--) {
      const u = i / steps;
      const s = deepRight ? u : 1 - u;
      const cut = amp * (0.35 + 0.65 * s) * (0.6 + 0.4 * Math.sin(3 * Math.PI * u));
      shape.lineTo(-w / 2 + u * w, -(l - Math.min(cut, l * 0.6)));
    }
  } else {
    shape.lineTo(w / 2, -l);
    shape.lineTo(-w / 2, -l);
  }
  shape.closePath();
  const g = new THREE.ExtrudeGeometry(shape, { depth: t, bevelEnabled: false, curveSegments: 4 });
  g.rotateX(-Math.PI / 2); // shape y → −z, extrusion → +y
  return g;
}

// Builds the monument group. Returns the group, the stela's front/back faces and the plates
// (for the engraving), and the footprint used to place the plot.
export function buildMonument(m, stoneMat, soilMat) {
  const group = new THREE.Group();
  group.name = 'monument';
  const result = { group, stela: null, plates: [], backZ: 0 };
  if (!m || m.monument === false) return result;

  const stela = m.stela && typeof m.stela === 'object' ? m.stela : {};
  const tumba = m.tumba && typeof m.tumba === 'object' ? m.tumba : {};
  const cvetnik = m.cvetnik && typeof m.cvetnik === 'object' ? m.cvetnik : {};
  const sw = num(stela.w, 60, 10, 400) * CM;
  const sh = num(stela.h, 100, 10, 400) * CM;
  const sd = num(stela.d, 8, 2, 60) * CM;
  const bevel = num(stela.bevel, 8, 0, 60) / 1000;

  let y0 = 0;
  let front = sd / 2;
  let back = -sd / 2;
  const add = (geometry, name, mat = stoneMat) => {
    const mesh = new THREE.Mesh(stoneGeometry(geometry), mat);
    mesh.name = name;
    mesh.castShadow = true;
    mesh.receiveShadow = true;
    group.add(mesh);
    return mesh;
  };

  let tumbaW = 0;
  if (tumba.on !== false) {
    tumbaW = num(tumba.w, 60, 10, 400) * CM;
    const th = num(tumba.h, 15, 2, 100) * CM;
    const td = num(tumba.d, 20, 5, 200) * CM;
    add(box(tumbaW, th, td, 0, th / 2, 0), 'tumba');
    y0 = th;
    front = Math.max(front, td / 2);
    back = Math.min(back, -td / 2);
  }

  const outline = stelaOutline(stela, sw, sh);
  const stelaMesh = add(stelaGeometry(outline, sw, sh, sd, bevel), 'stela');
  stelaMesh.position.y = y0;
  result.stela = { mesh: stelaMesh, w: sw, h: sh, d: sd, y0, safeTop: outline.safeTop };

  // The flower bed in front of the pedestal (or the stela).
  let foot = front;
  let accessoryY = 0;
  let accessoryX = Math.max(tumbaW, sw) / 2 - 0.07;
  let accessoryZ = front - 0.08;
  if (cvetnik.on !== false) {
    const mode = text(cvetnik.mode);
    const plate = cvetnik.plate && typeof cvetnik.plate === 'object' ? cvetnik.plate : {};
    const pw = num(plate.w, 60, 10, 400) * CM;
    const pl = num(plate.l, 100, 10, 400) * CM;
    const pt = num(plate.t, 5, 1, 30) * CM;
    if (mode === 'plate') {
      add(plateGeometry(pw, pl, pt, plate).translate(0, 0, front), 'plate');
      result.plates.push({ key: 'plate', w: pw, l: pl, x: 0, y: pt, z: front + pl / 2 });
      foot = front + pl;
      // At the head corners: the foot edge may be cut in a wave.
      accessoryY = pt;
      accessoryX = pw / 2 - 0.08;
      accessoryZ = front + 0.1;
    } else {
      const cw = num(cvetnik.w, 60, 10, 400) * CM;
      const cl = num(cvetnik.l, 100, 10, 400) * CM;
      const bt = 0.05;
      const bh = 0.1;
      const z0 = front;
      const parts = [
        box(bt, bh, cl, -cw / 2 + bt / 2, bh / 2, z0 + cl / 2),
        box(bt, bh, cl, cw / 2 - bt / 2, bh / 2, z0 + cl / 2),
        box(cw - 2 * bt, bh, bt, 0, bh / 2, z0 + cl - bt / 2),
        box(cw - 2 * bt, bh, bt, 0, bh / 2, z0 + bt / 2),
      ];
      if (cvetnik.split === true) parts.push(box(bt * 0.8, bh, cl - 2 * bt, 0, bh / 2, z0 + cl / 2));
      add(mergeGeometries(parts.map((p) => p.toNonIndexed())), 'cvetnik');
      parts.forEach((p) => p.dispose());
      const soil = new THREE.Mesh(
        new THREE.PlaneGeometry(Math.max(0.01, cw - 2 * bt), Math.max(0.01, cl - 2 * bt)).rotateX(-Math.PI / 2),
        soilMat,
      );
      soil.name = 'soil';
      soil.position.set(0, bh * 0.7, z0 + cl / 2);
      soil.receiveShadow = true;
      group.add(soil);
      foot = z0 + cl;
      accessoryY = bh;
      accessoryX = cw / 2 - bt / 2;
      accessoryZ = foot - bt / 2;
      if (mode === 'closed') {
        const full = pl >= cl + 0.015 - 1e-9;
        const pos = text(plate.pos);
        const places = [];
        if (full) places.push({ key: 'plate', z: z0 + (cl - pl) / 2 });
        else if (pos === 'both') {
          places.push({ key: 'plate', z: z0 });
          places.push({ key: 'plate2', z: z0 + cl - pl });
        } else if (pos === 'center') places.push({ key: 'plate', z: z0 + (cl - pl) / 2 });
        else if (pos === 'foot') places.push({ key: 'plate', z: z0 + cl - pl });
        else places.push({ key: 'plate', z: z0 });
        for (const p of places) {
          add(plateGeometry(pw, pl, pt, plate).translate(0, bh, p.z), p.key);
          result.plates.push({ key: p.key, w: pw, l: pl, x: 0, y: bh + pt, z: p.z + pl / 2 });
        }
        if (full) accessoryY = bh + pt;
      }
    }
  }

  const accessory = text(cvetnik.accessory);
  if (accessory === 'vases' || accessory === 'balls') {
    for (const side of [-1, 1]) {
      const g = accessory === 'vases' ? vaseGeometry() : ballGeometry();
      g.translate(side * accessoryX, accessoryY, accessoryZ);
      add(g, accessory === 'vases' ? 'vase' : 'ball');
    }
  }

  result.backZ = back;
  result.footZ = foot;
  return result;
}

// The plot (a gravel bed of its size, its head just behind the monument) and the fence round it
// with the gate at the foot.
export function buildPlot(scene, backZ, metalMat, gravelMat) {
  const group = new THREE.Group();
  group.name = 'plot';
  if (!scene || typeof scene !== 'object') return group;
  const plot = scene.plot && typeof scene.plot === 'object' ? scene.plot : {};
  const pw = num(plot.widthCm, 140, 30, 2000) * CM;
  const pl = num(plot.lengthCm, 230, 30, 2000) * CM;
  const z0 = backZ - 0.15;
  const cz = z0 + pl / 2;
  const bed = new THREE.Mesh(box(pw, 0.02, pl, 0, 0.0, cz), gravelMat);
  bed.name = 'plot';
  bed.receiveShadow = true;
  group.add(bed);

  const fence = scene.fence && typeof scene.fence === 'object' ? scene.fence : null;
  if (!fence) return group;
  const fw = num(fence.outerWidthCm, pw / CM, 30, 2000) * CM;
  const fl = num(fence.outerLengthCm, pl / CM, 30, 2000) * CM;
  const fh = num(fence.heightCm, 40, 10, 300) * CM;
  const gate = Math.min(num(fence.gateWidthCm, 60, 0, 300) * CM, fw - 0.2);
  const post = 0.05;
  const rail = 0.025;
  const pieces = [];
  // One side of the fence from (x1, z1) to (x2, z2): posts at most 1.2 m apart, two rails and
  // bars between them.
  const side = (x1, z1, x2, z2) => {
    const len = Math.hypot(x2 - x1, z2 - z1);
    if (len < 0.01) return;
    const along = (t) => [x1 + ((x2 - x1) * t) / len, z1 + ((z2 - z1) * t) / len];
    const alongX = Math.abs(x2 - x1) > Math.abs(z2 - z1);
    const bar = (w, h, d, x, y, z) => pieces.push(box(alongX ? w : d, h, alongX ? d : w, x, y, z));
    const [mx, mz] = along(len / 2);
    bar(len, rail, rail, mx, fh - rail, mz);
    bar(len, rail, rail, mx, 0.08, mz);
    const posts = Math.max(1, Math.ceil(len / 1.2));
    for (let i = 0; i <= posts; i++) {
      const [x, z] = along((len * i) / posts);
      pieces.push(box(post, fh + 0.04, post, x, (fh + 0.04) / 2, z));
    }
    const bars = Math.floor(len / 0.12);
    for (let i = 1; i < bars; i++) {
      const [x, z] = along((len * i) / bars);
      pieces.push(box(0.014, fh - 0.08, 0.014, x, 0.08 + (fh - 0.08) / 2, z));
    }
  };
  const hx = fw / 2;
  const head = cz - fl / 2;
  const footZ = cz + fl / 2;
  side(-hx, head, hx, head);
  side(-hx, head, -hx, footZ);
  side(hx, head, hx, footZ);
  side(-hx, footZ, -gate / 2, footZ);
  side(gate / 2, footZ, hx, footZ);
  const merged = mergeGeometries(pieces.map((p) => p.toNonIndexed()));
  pieces.forEach((p) => p.dispose());
  const mesh = new THREE.Mesh(stoneGeometry(merged), metalMat);
  mesh.name = 'fence';
  mesh.castShadow = true;
  group.add(mesh);
  return group;
}
