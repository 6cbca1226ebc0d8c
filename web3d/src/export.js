import { GLTFExporter } from 'three/examples/jsm/exporters/GLTFExporter.js';

export function toBase64(buffer) {
  const bytes = new Uint8Array(buffer);
  let out = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    out += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
  }
  return btoa(out);
}

// The scene as GLB bytes (a promise of an ArrayBuffer).
export function exportGlb(object) {
  const exporter = new GLTFExporter();
  return new Promise((resolve, reject) => {
    exporter.parse(object, resolve, reject, {
      binary: true,
      onlyVisible: true,
      maxTextureSize: 2048,
    });
  });
}
