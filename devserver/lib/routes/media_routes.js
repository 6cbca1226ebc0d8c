'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');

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

function mediaJson(media, origin) {
    return {
        id: media.id,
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
        const file = files.find((candidate) => candidate.name === 'file');
        if (!file || file.data.length === 0) {
            throw new HttpError(400, 'Файл не передан');
        }
        const media = {
            id: crypto.randomUUID(),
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

    router.add('GET', '/media/:id', {}, async (ctx) => {
        const media = ownMedia(ctx);
        return { status: 200, bytes: media.data, contentType: media.contentType };
    });

    router.add('DELETE', '/media/:id', {}, async (ctx) => {
        const media = ownMedia(ctx);
        if (media.uploadedBy !== ctx.user.id && !['ADMIN', 'MANAGER'].includes(ctx.user.role)) {
            throw new HttpError(403, 'Недостаточно прав');
        }
        store.media.delete(media.id);
        return { status: 204 };
    });
}

module.exports = { register };
