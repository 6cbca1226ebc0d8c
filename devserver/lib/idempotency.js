'use strict';

const crypto = require('crypto');
const { HttpError } = require('./http_util');

const KEY_MAX_LENGTH = 255;

// Remembers the answers to POST requests that carried an Idempotency-Key header, per tenant and
// user, for the life of the process: a client whose answer was lost sends the request again and
// gets the first answer (status and body) instead of a second record. The same key with another
// path or body is refused with 422: the client reused a key by mistake.
class IdempotencyKeys {
    constructor() {
        this.entries = new Map(); // scope -> { fingerprint, answer: Promise<result> }
    }

    // request: { tenantId, userId, key, method, target (path and query), body (Buffer) };
    // run() gives the route's result. Refusals (4xx) are remembered like successes; a failure of
    // the server itself is not, so that the request may be tried again.
    async answer(request, run) {
        const { key } = request;
        if (key.length === 0 || key.length > KEY_MAX_LENGTH) {
            throw new HttpError(400, `Заголовок Idempotency-Key должен быть от 1 до ${KEY_MAX_LENGTH} символов`);
        }
        const scope = JSON.stringify([request.tenantId, request.userId, key]);
        const fingerprint = crypto
            .createHash('sha256')
            .update(`${request.method} ${request.target}\n`)
            .update(request.body)
            .digest('hex');
        const known = this.entries.get(scope);
        if (known) {
            if (known.fingerprint !== fingerprint) {
                throw new HttpError(422, 'Ключ Idempotency-Key уже использован для другого запроса');
            }
            return known.answer;
        }
        const answer = settle(run);
        this.entries.set(scope, { fingerprint, answer });
        try {
            return await answer;
        } catch (error) {
            this.entries.delete(scope);
            throw error;
        }
    }
}

async function settle(run) {
    try {
        return await run();
    } catch (error) {
        if (error instanceof HttpError && error.status < 500) {
            return { status: error.status, json: { message: error.message } };
        }
        throw error;
    }
}

module.exports = { IdempotencyKeys };
