'use strict';

const crypto = require('crypto');

// Seeded records get ids derived from a name, so they stay the same across restarts and a
// client's local cache keeps matching the server.
function stableUuid(name) {
    const bytes = crypto.createHash('sha256').update(name).digest().subarray(0, 16);
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    const hex = bytes.toString('hex');
    return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

// Small deterministic generator (mulberry32) for the seeded data.
function seededRandom(seedText) {
    let state = crypto.createHash('sha256').update(seedText).digest().readUInt32LE(0);
    const next = () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    return {
        next,
        int: (min, max) => min + Math.floor(next() * (max - min + 1)),
        chance: (probability) => next() < probability,
    };
}

module.exports = { stableUuid, seededRandom };
