'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { badField, compareText } = require('./catalog_routes');
const { leadBook } = require('../lead_book');
const { SALES } = require('./leads_routes');

// The messenger inbox: conversations the messengers' threads are collected into, their
// messages, read marks and the link to a lead. Delivery through the messengers is not this
// server's: a reply is stored as sent. Times are UTC instants.

const LIST_LIMIT = 200;
const MAX_REPLY = 4096;
const PREVIEW_LENGTH = 140;

function preview(text) {
    const chars = [...text.replace(/\s+/g, ' ').trim()];
    return chars.length > PREVIEW_LENGTH ? `${chars.slice(0, PREVIEW_LENGTH - 1).join('')}…` : chars.join('');
}

function register(router, { store }) {
    const bookOf = (ctx) => leadBook(store, ctx.tenant.id);

    function existing(ctx) {
        const conversation = bookOf(ctx).conversations.get(ctx.params.id);
        if (!conversation) {
            throw new HttpError(404, 'Диалог не найден');
        }
        return conversation;
    }

    // The latest LIST_LIMIT by their last message; optional `leadId`.
    router.add('GET', '/messaging/conversations', {}, async (ctx) => {
        const leadId = ctx.query.get('leadId');
        const items = [...bookOf(ctx).conversations.values()]
            .filter((conversation) => leadId === null || leadId === '' || conversation.leadId === leadId)
            .sort((a, b) => Date.parse(b.lastMessageAt) - Date.parse(a.lastMessageAt) || compareText(a.id, b.id));
        return { status: 200, json: { items: items.slice(0, LIST_LIMIT) } };
    });

    router.add('GET', '/messaging/conversations/:id', {}, async (ctx) => ({ status: 200, json: { data: existing(ctx) } }));

    router.add('PUT', '/messaging/conversations/:id/read', { roles: SALES }, async (ctx) => {
        await ctx.readJson(); // an empty object; read so that the connection is free again
        const conversation = existing(ctx);
        conversation.unreadCount = 0;
        return { status: 200, json: { data: conversation } };
    });

    router.add('GET', '/messaging/conversations/:id/messages', {}, async (ctx) => {
        const conversation = existing(ctx);
        return { status: 200, json: { items: bookOf(ctx).messages.get(conversation.id) || [] } };
    });

    // A reply (or, in a direct conversation, a note of a call or visit). The author is the
    // caller, whatever the body names; the channel is the conversation's.
    router.add('POST', '/messaging/conversations/:id/messages', { roles: SALES }, async (ctx) => {
        const body = await ctx.readJson();
        const conversation = existing(ctx);
        if (typeof body.text !== 'string' || body.text.trim() === '') {
            throw badField('text');
        }
        if (body.text.length > MAX_REPLY) {
            throw new HttpError(400, `Поле «text» длиннее ${MAX_REPLY} знаков`);
        }
        const createdAt = new Date(store.stamp()).toISOString();
        const message = {
            id: crypto.randomUUID(),
            direction: 'outgoing',
            text: body.text,
            createdAt,
            status: 'sent',
            channel: conversation.channel,
            authorId: ctx.user.id,
            authorName: ctx.user.fullName,
            deleted: false,
        };
        const book = bookOf(ctx);
        if (!book.messages.has(conversation.id)) {
            book.messages.set(conversation.id, []);
        }
        book.messages.get(conversation.id).push(message);
        conversation.lastMessageAt = createdAt;
        conversation.lastMessagePreview = preview(body.text);
        return { status: 201, json: message };
    });

    // Links the conversation to a lead of the organisation (a link to another lead is replaced).
    // The lead document itself is not written.
    router.add('PUT', '/messaging/conversations/:id/lead', { roles: SALES }, async (ctx) => {
        const body = await ctx.readJson();
        const conversation = existing(ctx);
        if (typeof body.leadId !== 'string' || body.leadId.trim() === '') {
            throw badField('leadId');
        }
        if (!bookOf(ctx).leads.has(body.leadId)) {
            throw new HttpError(404, 'Обращение не найдено');
        }
        conversation.leadId = body.leadId;
        return { status: 200, json: { data: conversation } };
    });
}

module.exports = { register, preview };
