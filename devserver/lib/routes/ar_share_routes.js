'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');

// 3D models published for a phone to open in AR. The configurator uploads the design's GLB
// while its QR dialog is open and deletes it when the dialog closes; a model nobody deleted
// goes after six hours. The page and the model are public: whoever has the link sees them.

const AR_MAX_BYTES = 31 * 1024 * 1024;
// The multipart body around the file: boundaries and part headers.
const AR_BODY_SLACK = 64 * 1024;
const AR_TTL_MS = 6 * 60 * 60 * 1000;
const GLB_MAGIC = Buffer.from('glTF', 'latin1');

function escapeHtml(text) {
    return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function arPage(id) {
    const model = `/ar/${encodeURIComponent(id)}/model.glb`;
    return `<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Памятник в AR</title>
</head>
<body>
<h1>Памятник в AR</h1>
<p><a href="${escapeHtml(model)}" type="model/gltf-binary">Модель (GLB)</a></p>
<p>Ссылка действует, пока менеджер держит окно открытым, и не дольше шести часов.</p>
</body>
</html>
`;
}

function register(router, { store, pages }) {
    const shares = new Map(); // id -> { tenantId, data, expiresAt }

    function sweep() {
        const now = store.now();
        for (const [id, share] of shares) {
            if (share.expiresAt <= now) {
                shares.delete(id);
            }
        }
    }

    function liveShare(id) {
        sweep();
        return shares.get(id) || null;
    }

    // Any signed-in user of the organisation may publish; the roles do not matter here.
    router.add('POST', '/ar-share', { anyRole: true }, async (ctx) => {
        const { files } = await ctx.readMultipart(AR_MAX_BYTES + AR_BODY_SLACK);
        const file = files.find((candidate) => candidate.name === 'file');
        if (!file || file.data.length === 0) {
            throw new HttpError(400, 'Файл не передан');
        }
        if (file.data.length > AR_MAX_BYTES) {
            throw new HttpError(413, 'Модель больше 31 МБ');
        }
        sweep();
        const id = crypto.randomUUID();
        const expiresAt = store.now() + AR_TTL_MS;
        shares.set(id, { tenantId: ctx.tenant.id, data: file.data, expiresAt });
        return {
            status: 201,
            json: { id, url: `${ctx.origin}/ar/${id}`, expiresAt: new Date(expiresAt).toISOString() },
        };
    });

    router.add('DELETE', '/ar-share/:id', { anyRole: true }, async (ctx) => {
        const share = liveShare(ctx.params.id);
        if (!share || share.tenantId !== ctx.tenant.id) {
            throw new HttpError(404, 'Модель не найдена');
        }
        shares.delete(ctx.params.id);
        return { status: 204 };
    });

    // The page and its model, on the server's own origin (outside /api); pages need no sign-in.
    pages.add('GET', '/ar/:id', {}, async (ctx) => {
        if (!liveShare(ctx.params.id)) {
            throw new HttpError(404, 'Ссылка устарела или модель удалена');
        }
        return {
            status: 200,
            bytes: Buffer.from(arPage(ctx.params.id), 'utf8'),
            contentType: 'text/html; charset=utf-8',
            headers: {
                'content-security-policy': "default-src 'none'; base-uri 'none'; form-action 'none'",
                'x-content-type-options': 'nosniff',
                'cache-control': 'no-store',
            },
        };
    });
    pages.add('GET', '/ar/:id/model.glb', {}, async (ctx) => {
        const share = liveShare(ctx.params.id);
        if (!share) {
            throw new HttpError(404, 'Ссылка устарела или модель удалена');
        }
        // Served as a model only when it is one: a GLB begins with "glTF".
        const isGlb = share.data.length >= 4 && share.data.subarray(0, 4).equals(GLB_MAGIC);
        return {
            status: 200,
            bytes: share.data,
            contentType: isGlb ? 'model/gltf-binary' : 'application/octet-stream',
            headers: {
                'x-content-type-options': 'nosniff',
                'cache-control': 'no-store',
                'access-control-allow-origin': '*',
            },
        };
    });
}

module.exports = { register, AR_MAX_BYTES, AR_TTL_MS };
