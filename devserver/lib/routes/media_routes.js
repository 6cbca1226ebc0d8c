'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { VISIT_WRITERS } = require('./site_visits_routes');

// Photos and voice notes attached to records; kept in memory with the rest.

const OBJECT_KINDS = ['catalog_item', 'task', 'site_visit'];
const MEDIA_TYPES = ['PHOTO', 'VOICE'];

function optionalCoordinate(fields, key) {
    if (fields[key] === undefined) {
        return null;
    }
    const value = Number(fields[key]);
    if (fields[key].trim() === '' || !Number.isFinite(value)) {
        throw new HttpError(400, `Поле «${key}» должно быть числом`);
    }
    return value;
}

const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// The type a file is served with, read from its bytes: the type the uploader declared is not
// trusted, so nothing is served as a page or a script.
function servedType(media) {
    const data = media.data;
    const ascii = (from, to) => data.subarray(from, to).toString('latin1');
    if (data.length >= 8 && data.subarray(0, 8).equals(PNG)) {
        return 'image/png';
    }
    if (data.length >= 3 && data[0] === 0xff && data[1] === 0xd8 && data[2] === 0xff) {
        return 'image/jpeg';
    }
    if (data.length >= 6 && (ascii(0, 6) === 'GIF87a' || ascii(0, 6) === 'GIF89a')) {
        return 'image/gif';
    }
    if (data.length >= 12 && ascii(0, 4) === 'RIFF' && ascii(8, 12) === 'WEBP') {
        return 'image/webp';
    }
    const declared = String(media.contentType || '').toLowerCase();
    if (media.type === 'VOICE' && /^audio\/[a-z0-9.+-]+$/.test(declared)) {
        return declared;
    }
    return 'application/octet-stream';
}

// The storage key of a file: the media id makes it unguessable, the name tells what it is.
function fileKeyOf(id, fileName) {
    const name = String(fileName || 'file').replace(/[^A-Za-z0-9._-]/g, '_').slice(0, 100);
    return `media/${id}/${name}`;
}

function mediaJson(media, origin) {
    return {
        id: media.id,
        fileKey: media.fileKey,
        url: `${origin}/api/media/${media.id}`,
        object: media.object,
        objectId: media.objectId,
        type: media.type,
        stage: media.stage,
        latitude: media.latitude,
        longitude: media.longitude,
        fileName: media.fileName,
        contentType: media.contentType,
        size: media.data.length,
        createdAt: media.createdAt,
    };
}

function register(router, { store }) {
    function ownMedia(ctx) {
        const media = store.media.get(ctx.params.id);
        if (!media || media.tenantId !== ctx.tenant.id) {
            throw new HttpError(404, 'Файл не найден');
        }
        return media;
    }

    router.add('POST', '/media/upload', { roles: ['ADMIN', 'MANAGER', 'ACCOUNTANT', 'FOREMAN', 'WORKER', 'PARTNER'] }, async (ctx) => {
        const { fields, files } = await ctx.readMultipart();
        if (!OBJECT_KINDS.includes(fields.object)) {
            throw new HttpError(400, 'Поле «object» заполнено неверно');
        }
        if (!fields.objectId || fields.objectId.trim() === '') {
            throw new HttpError(400, 'Не указан objectId');
        }
        if (!MEDIA_TYPES.includes(fields.type)) {
            throw new HttpError(400, 'Поле «type» должно быть PHOTO или VOICE');
        }
        if (fields.object === 'site_visit' && !VISIT_WRITERS.includes(ctx.user.role)) {
            throw new HttpError(403, 'Недостаточно прав для этого действия');
        }
        const file = files.find((candidate) => candidate.name === 'file');
        if (!file || file.data.length === 0) {
            throw new HttpError(400, 'Файл не передан');
        }
        const id = crypto.randomUUID();
        const media = {
            id,
            fileKey: fileKeyOf(id, file.fileName),
            tenantId: ctx.tenant.id,
            uploadedBy: ctx.user.id,
            object: fields.object,
            objectId: fields.objectId,
            type: fields.type,
            stage: fields.stage || null,
            latitude: optionalCoordinate(fields, 'latitude'),
            longitude: optionalCoordinate(fields, 'longitude'),
            fileName: file.fileName,
            contentType: file.contentType,
            data: file.data,
            createdAt: new Date().toISOString(),
        };
        store.media.set(media.id, media);
        return { status: 201, json: mediaJson(media, ctx.origin) };
    });

    // A file by its storage key in base64url, without a token: the key is the secret.
    router.add('GET', '/media/public/:key', { public: true }, async (ctx) => {
        const key = Buffer.from(ctx.params.key, 'base64url').toString('utf8');
        const media = store.media.get(key.split('/')[1] || '');
        if (!media || media.fileKey !== key) {
            throw new HttpError(404, 'Файл не найден');
        }
        return { status: 200, bytes: media.data, contentType: servedType(media), headers: { 'x-content-type-options': 'nosniff' } };
    });

    router.add('GET', '/media/:id', {}, async (ctx) => {
        const media = ownMedia(ctx);
        return { status: 200, bytes: media.data, contentType: servedType(media), headers: { 'x-content-type-options': 'nosniff' } };
    });

    router.add('DELETE', '/media/:id', { anyRole: true }, async (ctx) => {
        const media = ownMedia(ctx);
        // A visit's photos are the field staff's as much as the office's.
        const deleters = media.object === 'site_visit' ? VISIT_WRITERS : ['ADMIN', 'MANAGER'];
        if (media.uploadedBy !== ctx.user.id && !deleters.includes(ctx.user.role)) {
            throw new HttpError(403, 'Недостаточно прав');
        }
        store.media.delete(media.id);
        return { status: 204 };
    });
}

module.exports = { register, fileKeyOf };
