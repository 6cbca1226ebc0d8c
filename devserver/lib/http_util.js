'use strict';

// Request plumbing shared by the routes: errors as JSON, bounded body reads, a small router and
// a multipart/form-data reader.

class HttpError extends Error {
    constructor(status, message) {
        super(message);
        this.status = status;
    }
}

const JSON_LIMIT = 1024 * 1024;
const MULTIPART_LIMIT = 25 * 1024 * 1024;
// The largest body any route accepts (an AR model: 31 MiB and its multipart frame).
const RAW_LIMIT = 32 * 1024 * 1024;

function readBody(req, limit) {
    return new Promise((resolve, reject) => {
        const chunks = [];
        let size = 0;
        let failed = false;
        req.on('data', (chunk) => {
            if (failed) {
                return;
            }
            size += chunk.length;
            if (size > limit) {
                failed = true;
                reject(new HttpError(413, 'Слишком большой запрос'));
                return;
            }
            chunks.push(chunk);
        });
        req.on('end', () => {
            if (!failed) {
                resolve(Buffer.concat(chunks));
            }
        });
        req.on('error', (error) => {
            if (!failed) {
                failed = true;
                reject(error);
            }
        });
    });
}

function headerParam(header, name) {
    const pattern = new RegExp(`(?:^|;)\\s*${name}\\s*=\\s*(?:"([^"]*)"|([^;]*))`, 'i');
    const match = pattern.exec(header || '');
    if (!match) {
        return null;
    }
    return match[1] !== undefined ? match[1] : match[2].trim();
}

function mediaType(req) {
    return String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
}

async function readJsonBody(req) {
    return parseJsonBody(await readBody(req, JSON_LIMIT));
}

function parseJsonBody(raw) {
    if (raw.length > JSON_LIMIT) {
        throw new HttpError(413, 'Слишком большой запрос');
    }
    if (raw.length === 0) {
        return {};
    }
    let value;
    try {
        value = JSON.parse(raw.toString('utf8'));
    } catch {
        throw new HttpError(400, 'Некорректный JSON в теле запроса');
    }
    if (value === null || typeof value !== 'object' || Array.isArray(value)) {
        throw new HttpError(400, 'Тело запроса должно быть JSON-объектом');
    }
    return value;
}

function multipartBoundary(req) {
    if (mediaType(req) !== 'multipart/form-data') {
        throw new HttpError(415, 'Ожидается multipart/form-data');
    }
    const boundary = headerParam(req.headers['content-type'], 'boundary');
    if (!boundary) {
        throw new HttpError(400, 'В multipart-запросе нет boundary');
    }
    return boundary;
}

// Returns { fields: {name: text}, files: [{name, fileName, contentType, data}] }. A route that
// takes larger files gives its own limit (at most RAW_LIMIT).
async function readMultipartBody(req, limit = MULTIPART_LIMIT) {
    const boundary = multipartBoundary(req);
    const raw = await readBody(req, Math.min(limit, RAW_LIMIT));
    return parseMultipart(raw, boundary);
}

// The multipart reader over a body that was read already (see readRawBody).
function multipartFromBuffer(req, raw) {
    return parseMultipart(raw, multipartBoundary(req));
}

// The whole body, up to the largest size any route accepts.
function readRawBody(req) {
    return readBody(req, RAW_LIMIT);
}

function parseMultipart(raw, boundary) {
    const delimiter = Buffer.from(`--${boundary}`);
    const fields = {};
    const files = [];
    let start = raw.indexOf(delimiter);
    if (start < 0) {
        throw new HttpError(400, 'Некорректное multipart-тело');
    }
    for (;;) {
        let cursor = start + delimiter.length;
        if (raw.slice(cursor, cursor + 2).toString() === '--') {
            break; // closing delimiter
        }
        if (raw.slice(cursor, cursor + 2).toString() === '\r\n') {
            cursor += 2;
        }
        const next = raw.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), cursor);
        if (next < 0) {
            throw new HttpError(400, 'Некорректное multipart-тело');
        }
        const part = raw.slice(cursor, next);
        const headerEnd = part.indexOf('\r\n\r\n');
        if (headerEnd < 0) {
            throw new HttpError(400, 'Некорректная часть multipart-тела');
        }
        const headers = {};
        for (const line of part.slice(0, headerEnd).toString('utf8').split('\r\n')) {
            const colon = line.indexOf(':');
            if (colon > 0) {
                headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
            }
        }
        const data = part.slice(headerEnd + 4);
        const disposition = headers['content-disposition'] || '';
        const name = headerParam(disposition, 'name');
        const fileName = headerParam(disposition, 'filename');
        if (name !== null) {
            if (fileName !== null) {
                files.push({
                    name,
                    fileName,
                    contentType: headers['content-type'] || 'application/octet-stream',
                    data,
                });
            } else {
                fields[name] = data.toString('utf8');
            }
        }
        start = next + 2;
    }
    return { fields, files };
}

function escapeRegExp(text) {
    return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// Routes are matched in registration order; ":name" segments capture one decoded path segment,
// and "prefix:name" the rest of a segment that begins with the prefix.

class Router {
    constructor() {
        this.routes = [];
    }

    add(method, pattern, options, handler) {
        // A write route says who may call it, as a real server would: the roles, anyone signed
        // in (their own records, checked by the handler), the platform owner, or the public.
        if (method !== 'GET' && !(options.roles || options.anyRole || options.platformOwner || options.public)) {
            throw new Error(`${method} ${pattern} names no roles`);
        }
        const names = [];
        const source = pattern
            .split('/')
            .map((segment) => {
                const colon = segment.indexOf(':');
                if (colon >= 0) {
                    names.push(segment.slice(colon + 1));
                    return `${escapeRegExp(segment.slice(0, colon))}([^/]+)`;
                }
                return escapeRegExp(segment);
            })
            .join('/');
        this.routes.push({ method, pattern, regex: new RegExp(`^${source}$`), names, options, handler });
    }

    // Returns {route, params} or {methodNotAllowed: true} or null.
    match(method, path) {
        let pathMatched = false;
        for (const route of this.routes) {
            const match = route.regex.exec(path);
            if (!match) {
                continue;
            }
            pathMatched = true;
            if (route.method !== method) {
                continue;
            }
            const params = {};
            route.names.forEach((name, index) => {
                params[name] = decodeURIComponent(match[index + 1]);
            });
            return { route, params };
        }
        return pathMatched ? { methodNotAllowed: true } : null;
    }
}

module.exports = {
    HttpError,
    Router,
    readJsonBody,
    readMultipartBody,
    readRawBody,
    parseJsonBody,
    multipartFromBuffer,
    parseMultipart,
    MULTIPART_LIMIT,
};
