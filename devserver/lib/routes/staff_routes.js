'use strict';

const { HttpError } = require('../http_util');

// Organisation settings and the signed-in user's notifications.

function noticeJson(notice) {
    return {
        id: notice.id,
        kind: notice.kind,
        title: notice.title,
        body: notice.body,
        createdAt: notice.createdAt,
        readAt: notice.readAt,
        leadId: notice.leadId,
    };
}

function register(router, { store }) {
    router.add('GET', '/settings/featureFlags', {}, async (ctx) => ({
        status: 200,
        json: { key: 'featureFlags', value: ctx.tenant.featureFlags },
    }));

    router.add('GET', '/settings/orgRequisites', {}, async (ctx) => ({
        status: 200,
        json: { key: 'orgRequisites', value: ctx.tenant.requisites },
    }));

    const own = (ctx) => store.notifications.get(ctx.user.id) || [];

    router.add('GET', '/staff-notifications/mine', {}, async (ctx) => {
        const list = own(ctx);
        return {
            status: 200,
            json: { unread: list.filter((notice) => !notice.readAt).length, items: list.map(noticeJson) },
        };
    });

    router.add('POST', '/staff-notifications/read-all', { anyRole: true }, async (ctx) => {
        const now = new Date().toISOString();
        let updated = 0;
        for (const notice of own(ctx)) {
            if (!notice.readAt) {
                notice.readAt = now;
                updated += 1;
            }
        }
        return { status: 200, json: { updated } };
    });

    router.add('POST', '/staff-notifications/delete-all', { anyRole: true }, async (ctx) => {
        const list = own(ctx);
        const deleted = list.length;
        list.length = 0;
        return { status: 200, json: { deleted } };
    });

    router.add('POST', '/staff-notifications/:id/read', { anyRole: true }, async (ctx) => {
        const notice = own(ctx).find((candidate) => candidate.id === ctx.params.id);
        if (!notice) {
            throw new HttpError(404, 'Уведомление не найдено');
        }
        if (!notice.readAt) {
            notice.readAt = new Date().toISOString();
        }
        return { status: 200, json: noticeJson(notice) };
    });
}

module.exports = { register, noticeJson };
