'use strict';

// Development backend for Lapidor: a small stateful server with demo data, REST under /api and
// Socket.IO at the origin. Listens on 127.0.0.1 only. Run: PORT=8787 node devserver/server.js

const http = require('http');
const { Server: SocketServer } = require('socket.io');
const {
    HttpError,
    Router,
    readJsonBody,
    readMultipartBody,
    readRawBody,
    parseJsonBody,
    multipartFromBuffer,
    MULTIPART_LIMIT,
} = require('./lib/http_util');
const { Auth } = require('./lib/auth');
const { IdempotencyKeys } = require('./lib/idempotency');
const { seedStore } = require('./lib/seed');
const { noticeJson } = require('./lib/routes/staff_routes');
const { orderRoom, subscriptionRoom } = require('./lib/routes/orders_routes');

const ROUTE_MODULES = [
    require('./lib/routes/auth_routes'),
    require('./lib/routes/staff_routes'),
    require('./lib/routes/catalog_routes'),
    require('./lib/routes/sync_routes'), // before the customer routes: its feeds share their prefix
    require('./lib/routes/customers_routes'),
    require('./lib/routes/library_routes'), // after the feeds: "sync" is no template id
    require('./lib/routes/custom_fields_routes'),
    require('./lib/routes/media_routes'),
    require('./lib/routes/settings_routes'),
    require('./lib/routes/platform_owner_routes'),
    require('./lib/routes/audit_routes'),
    require('./lib/routes/analytics_routes'),
    require('./lib/routes/favorites_routes'),
    require('./lib/routes/orders_routes'),
    require('./lib/routes/finance_routes'),
    require('./lib/routes/production_routes'),
    require('./lib/routes/inventory_routes'),
    require('./lib/routes/installations_routes'),
    require('./lib/routes/order_history_routes'),
    require('./lib/routes/erip_routes'),
    require('./lib/routes/documents_routes'),
    require('./lib/routes/stela_forms_routes'),
    require('./lib/routes/ar_share_routes'),
    require('./lib/routes/tiles_routes'),
    require('./lib/routes/leads_routes'),
    require('./lib/routes/morning_review_routes'),
    require('./lib/routes/users_routes'),
    require('./lib/routes/messaging_routes'),
    require('./lib/routes/timesheet_routes'),
    require('./lib/routes/site_visits_routes'),
    require('./lib/routes/work_time_routes'),
    require('./lib/routes/payroll_routes'),
    require('./lib/routes/staff_admin_routes'),
    require('./lib/routes/training_routes'),
    require('./lib/routes/training_attestation_routes'),
];

const HOST = '127.0.0.1';
const DEFAULT_PORT = 8787;

// The origin the client called, for the full addresses of photos and media: the Host header
// when it is a plain host and port, else the address this server listens on.
const HOST_HEADER = /^(?:[A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(?::\d{1,5})?$/;
function originOf(req) {
    const host = req.headers.host;
    if (typeof host === 'string' && HOST_HEADER.test(host)) {
        return `http://${host}`;
    }
    return `http://${HOST}:${req.socket.localPort}`;
}

function sendJson(res, status, value) {
    const body = Buffer.from(JSON.stringify(value));
    res.writeHead(status, { 'content-type': 'application/json; charset=utf-8', 'content-length': body.length });
    res.end(body);
}

// options: accessTtlSeconds (access token lifetime), log (line writer; console.log by default).
function createDevServer(options = {}) {
    const log = options.log || ((line) => console.log(line));
    const store = seedStore();
    const auth = new Auth(store, { accessTtlSeconds: options.accessTtlSeconds });
    const router = new Router();
    // Public pages on the server's own origin, outside /api (the AR links).
    const pages = new Router();
    const idempotencyKeys = new IdempotencyKeys();
    const httpServer = http.createServer((req, res) => {
        handle(req, res);
    });

    const io = new SocketServer(httpServer, { serveClient: false });
    io.use((socket, next) => {
        const token = socket.handshake.auth ? socket.handshake.auth.token : undefined;
        const user = auth.userFromToken(token);
        if (!user) {
            next(new Error('unauthorized'));
            return;
        }
        socket.data.userId = user.id;
        socket.data.tenantId = user.tenantId;
        next();
    });
    io.on('connection', (socket) => {
        socket.join(`user:${socket.data.userId}`);
        // An open order's screen joins the order's room: {room: "order:<id>"}.
        socket.on('subscribe', (payload) => {
            const room = subscriptionRoom(socket.data.tenantId, payload);
            if (room) {
                socket.join(room);
            }
        });
    });

    const context = {
        store,
        auth,
        log,
        pages,
        notifyUser(userId, notice) {
            const record = store.addNotification(userId, notice);
            if (record) {
                io.to(`user:${userId}`).emit('notification', noticeJson(record));
            }
        },
        orderChanged(tenantId, orderId) {
            io.to(orderRoom(tenantId, orderId)).emit('order:updated', { id: orderId });
        },
        disconnectUser(userId) {
            io.in(`user:${userId}`).disconnectSockets(true);
        },
    };
    for (const module of ROUTE_MODULES) {
        module.register(router, context);
    }

    async function respond(req, res, path, url) {
        if (!path.startsWith('/api/')) {
            await respondPage(req, res, path);
            return;
        }
        let match;
        try {
            match = router.match(req.method, path.slice('/api'.length));
        } catch {
            throw new HttpError(400, 'Некорректный путь');
        }
        if (!match) {
            throw new HttpError(404, 'Не найдено');
        }
        if (match.methodNotAllowed) {
            throw new HttpError(405, 'Метод не поддерживается');
        }
        const { route, params } = match;
        const ctx = {
            req,
            params,
            query: url.searchParams,
            origin: originOf(req),
            readJson: () => readJsonBody(req),
            readMultipart: (limit) => readMultipartBody(req, limit),
        };
        if (!route.options.public) {
            const user = auth.userFromRequest(req);
            if (!user) {
                throw new HttpError(401, 'Требуется вход: токен доступа недействителен или истёк');
            }
            if (!route.options.allowDenied) {
                const denial = store.accessDenial(user);
                if (denial) {
                    throw new HttpError(403, denial);
                }
            }
            if (route.options.roles && !route.options.roles.includes(user.role)) {
                throw new HttpError(403, 'Недостаточно прав для этого действия');
            }
            ctx.user = user;
            ctx.tenant = store.tenants.get(user.tenantId);
        }
        send(req, res, route, await run(route, ctx, url));
    }

    async function respondPage(req, res, path) {
        let match;
        try {
            match = pages.match(req.method, path);
        } catch {
            throw new HttpError(400, 'Некорректный путь');
        }
        if (!match || match.methodNotAllowed) {
            throw new HttpError(match ? 405 : 404, match ? 'Метод не поддерживается' : 'Не найдено');
        }
        const { route, params } = match;
        send(req, res, route, await route.handler({ req, params, origin: originOf(req) }));
    }

    function send(req, res, route, result) {
        if (!result || !Number.isInteger(result.status)) {
            throw new Error(`${req.method} ${route.pattern} answered without a status`);
        }
        if (result.status === 204) {
            res.writeHead(204);
            res.end();
        } else if (result.bytes) {
            res.writeHead(result.status, { ...result.headers, 'content-type': result.contentType, 'content-length': result.bytes.length });
            res.end(result.bytes);
        } else {
            sendJson(res, result.status, result.json);
        }
    }

    // A signed-in POST with an Idempotency-Key is answered once; its repeats get that answer.
    async function run(route, ctx, url) {
        const key = ctx.req.headers['idempotency-key'];
        if (ctx.req.method !== 'POST' || !ctx.user || typeof key !== 'string') {
            return route.handler(ctx);
        }
        const raw = await readRawBody(ctx.req);
        ctx.readJson = async () => parseJsonBody(raw);
        ctx.readMultipart = async (limit = MULTIPART_LIMIT) => {
            if (raw.length > limit) {
                throw new HttpError(413, 'Слишком большой запрос');
            }
            return multipartFromBuffer(ctx.req, raw);
        };
        const request = {
            tenantId: ctx.user.tenantId,
            userId: ctx.user.id,
            key,
            method: ctx.req.method,
            target: url.pathname + url.search,
            body: raw,
        };
        return idempotencyKeys.answer(request, () => route.handler(ctx));
    }

    async function handle(req, res) {
        const started = process.hrtime.bigint();
        const path = String(req.url).split('?')[0];
        try {
            const url = new URL(req.url, `http://${HOST}`);
            await respond(req, res, url.pathname, url);
        } catch (error) {
            if (error instanceof HttpError) {
                sendJson(res, error.status, { message: error.message });
            } else {
                log(`internal error: ${error.stack || error}`);
                if (res.headersSent) {
                    res.destroy();
                } else {
                    sendJson(res, 500, { message: 'Внутренняя ошибка сервера' });
                }
            }
            // A body that was not read keeps the connection busy; drop what is left of it.
            req.resume();
        }
        // Paths that carry an invite code, an AR link's id or a file key are logged by their
        // pattern: the code is a credential, the id and the key open what they name to anyone.
        const logPath = path
            .replace(/^\/api\/invites\/(?!staff$)[^/]+/, '/api/invites/:code')
            .replace(/^\/api\/super-admin\/invites\/[^/]+/, '/api/super-admin/invites/:code')
            .replace(/^\/api\/ar-share\/[^/]+/, '/api/ar-share/:id')
            .replace(/^\/api\/media\/public\/[^/]+/, '/api/media/public/:key')
            .replace(/^\/ar\/[^/]+/, '/ar/:id');
        const ms = Number(process.hrtime.bigint() - started) / 1e6;
        log(`${req.method} ${logPath} ${res.statusCode} ${ms.toFixed(1)}ms`);
    }

    return {
        store,
        auth,
        io,
        // Every route with its method, pattern and options, for the tests of the role table.
        routes: router.routes,
        matchRoute: (method, path) => router.match(method, path),
        httpServer,
        listen(port = DEFAULT_PORT) {
            return new Promise((resolve, reject) => {
                httpServer.once('error', reject);
                httpServer.listen(port, HOST, () => {
                    httpServer.off('error', reject);
                    resolve(httpServer.address().port);
                });
            });
        },
        close() {
            return new Promise((resolve) => {
                io.close(() => resolve());
                httpServer.closeAllConnections();
            });
        },
    };
}

async function main() {
    const port = process.env.PORT === undefined || process.env.PORT === '' ? DEFAULT_PORT : Number(process.env.PORT);
    if (!Number.isInteger(port) || port < 0 || port > 65535) {
        console.error(`invalid PORT: ${process.env.PORT}`);
        process.exit(2);
    }
    const server = createDevServer();
    let actualPort;
    try {
        actualPort = await server.listen(port);
    } catch (error) {
        console.error(`cannot listen on ${HOST}:${port}: ${error.code || error.message}`);
        process.exit(1);
    }
    console.log(`listening on http://${HOST}:${actualPort}/api`);
    const stop = () => {
        server.close().then(() => process.exit(0));
    };
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
}

if (require.main === module) {
    main();
}

module.exports = { createDevServer };
