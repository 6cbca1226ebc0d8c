// A Socket.IO server for the realtime client's tests, on 127.0.0.1 at a free port.
//
// Command line:
//   --accept=<token>       the auth token the middleware accepts (repeatable); without one,
//                          every connection is accepted; others are refused with "unauthorized"
//   --ping-interval=<ms>   Engine.IO ping interval (default 25000)
//   --ping-timeout=<ms>    Engine.IO ping timeout (default 20000)
//
// Commands, one JSON object a line on stdin:
//   {"cmd":"accept","tokens":[...]}             replaces the accepted tokens
//   {"cmd":"refusal","message":"...","data":x}  how later refusals read: the error's message
//                                               and, when given, its data; reported back
//   {"cmd":"raw","data":"..."}                  sends an Engine.IO message with this text
//                                               as it is to every connected client
//   {"cmd":"emit","event":"...","args":[...]}   emits to every connected client
//   {"cmd":"ask","event":"...","args":[...]}    emits asking for an acknowledgement; the
//                                               answer is reported as {"type":"ack"}
//   {"cmd":"disconnect"}                        server-side disconnect of every client
//   {"cmd":"close-transport"}                   drops every client's connection abruptly
//
// Events from a client: "echo" is acknowledged with its own arguments; every event is reported.
//
// Reports, one JSON object a line on stdout: {"type":"listening","port":N} first, then
// "handshake" (auth), "refused" (auth), "connection" (id, auth), "event" (name, args, and
// acked: whether the client asked for an acknowledgement),
// "ack" (args), "disconnect" (reason), "refusal" (message), "pong" (a client's answer to a ping).
// The server exits when stdin closes.
"use strict";

const http = require("http");
const readline = require("readline");
const { Server } = require("socket.io");

function report(message) {
    process.stdout.write(JSON.stringify(message) + "\n");
}

const options = { accept: [], pingInterval: 25000, pingTimeout: 20000 };
for (const arg of process.argv.slice(2)) {
    const [key, value] = arg.split(/=(.*)/s);
    if (key === "--accept") options.accept.push(value);
    else if (key === "--ping-interval") options.pingInterval = Number(value);
    else if (key === "--ping-timeout") options.pingTimeout = Number(value);
    else {
        process.stderr.write(`unknown argument: ${arg}\n`);
        process.exit(2);
    }
}

let accepted = options.accept.length > 0 ? new Set(options.accept) : null;
let refusal = { message: "unauthorized" };

const httpServer = http.createServer();
const io = new Server(httpServer, {
    transports: ["websocket"],
    pingInterval: options.pingInterval,
    pingTimeout: options.pingTimeout,
});

io.use((socket, next) => {
    const auth = socket.handshake.auth;
    report({ type: "handshake", auth });
    if (accepted === null || (auth && accepted.has(auth.token))) {
        next();
    } else {
        report({ type: "refused", auth });
        const error = new Error(refusal.message);
        if (refusal.data !== undefined) error.data = refusal.data;
        next(error);
    }
});

io.on("connection", (socket) => {
    report({ type: "connection", id: socket.id, auth: socket.handshake.auth });
    socket.onAny((name, ...args) => {
        const ack = typeof args[args.length - 1] === "function" ? args.pop() : null;
        report({ type: "event", name, args, acked: ack !== null });
        if (name === "echo" && ack) ack(...args);
    });
    socket.on("disconnect", (reason) => report({ type: "disconnect", reason }));
    socket.conn.on("packet", (packet) => {
        if (packet.type === "pong") report({ type: "pong" });
    });
});

function run(command) {
    switch (command.cmd) {
    case "accept":
        accepted = new Set(command.tokens);
        break;
    case "refusal":
        refusal = { message: command.message, data: command.data };
        report({ type: "refusal", message: refusal.message });
        break;
    case "raw":
        for (const socket of io.of("/").sockets.values()) socket.conn.write(command.data);
        break;
    case "emit":
        io.emit(command.event, ...(command.args || []));
        break;
    case "ask":
        for (const socket of io.of("/").sockets.values())
            socket.emit(command.event, ...(command.args || []), (...reply) =>
                report({ type: "ack", args: reply }));
        break;
    case "disconnect":
        for (const socket of io.of("/").sockets.values()) socket.disconnect();
        break;
    case "close-transport":
        for (const socket of io.of("/").sockets.values()) socket.conn.close();
        break;
    default:
        process.stderr.write(`unknown command: ${JSON.stringify(command)}\n`);
    }
}

readline.createInterface({ input: process.stdin }).on("line", (line) => {
    if (line.trim() === "") return;
    try {
        run(JSON.parse(line));
    } catch (error) {
        process.stderr.write(`bad command: ${line}: ${error}\n`);
    }
});
process.stdin.on("end", () => process.exit(0));

httpServer.listen(0, "127.0.0.1", () => report({ type: "listening", port: httpServer.address().port }));
