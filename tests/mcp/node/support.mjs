// Shared pieces of the tests that drive the built zelmor-mcp with real MCP
// clients: where things are, a scratch socket folder per test, and a fake
// Zelmor program on the wire.
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run this test through ctest`);
  return value;
}

export const bridgePath = required('ZM_BRIDGE');
export const goldenDir = required('ZM_MCP_GOLDEN');

// Loads a package from the clients installed into the build tree.
export function clientPackage(name) {
  const require = createRequire(path.join(required('ZM_MCP_CLIENTS'), 'package.json'));
  return require(name);
}

export const goldenTools = JSON.parse(fs.readFileSync(path.join(goldenDir, 'tools.json'), 'utf8'));
export const goldenInstructions = fs.readFileSync(path.join(goldenDir, 'instructions.txt'), 'utf8');

// The wire's socket name, worked out here on its own: the user id in
// decimal, SHA-1, the first 12 hex digits.
export function socketName() {
  return 'zelmor-mcp-' + createHash('sha1').update(String(process.getuid())).digest('hex').slice(0, 12);
}

// The longest socket path Zelmor's ends take (the address holds 108 bytes).
const maxSocketPathBytes = 106;

// A private runtime folder for one test; the bridge looks there through
// ZELMOR_TEST_RUNTIME_ROOT. Under a TMPDIR too long for the socket's path
// it lies in /tmp.
export function scratchRuntime() {
  const uid = String(process.getuid());
  const fits = (base) =>
    Buffer.byteLength(path.join(base, 'zm-mcp-XXXXXX', uid, socketName())) <= maxSocketPathBytes;
  const base = fits(os.tmpdir()) ? os.tmpdir() : '/tmp';
  const root = fs.mkdtempSync(path.join(base, 'zm-mcp-'));
  const dir = path.join(root, uid);
  fs.mkdirSync(dir, { mode: 0o700 });
  fs.chmodSync(dir, 0o700);
  return { root, socketPath: path.join(dir, socketName()), cleanup: () => fs.rmSync(root, { recursive: true, force: true }) };
}

// The environment an SDK client gives its server (it drops TMPDIR and
// XDG_RUNTIME_DIR), plus the scratch root.
export function bridgeEnvironment(getDefaultEnvironment, root) {
  return { ...getDefaultEnvironment(), ZELMOR_TEST_RUNTIME_ROOT: root };
}

// Zelmor's end of the wire: records each request line and answers only
// when the test says so.
export class FakeProgram {
  constructor(socketPath) {
    this.socketPath = socketPath;
    this.lines = [];
    this.connections = [];
    this.waiters = [];
    this.server = net.createServer((socket) => {
      this.connections.push(socket);
      let buffer = '';
      socket.setEncoding('utf8');
      socket.on('data', (chunk) => {
        buffer += chunk;
        let end;
        while ((end = buffer.indexOf('\n')) >= 0) {
          const line = buffer.slice(0, end);
          buffer = buffer.slice(end + 1);
          this.lines.push(line);
          this.waiters = this.waiters.filter((w) => !w());
        }
      });
      socket.on('error', () => {});
    });
  }

  listen() {
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.socketPath, resolve);
    });
  }

  // Resolves once `count` request lines have arrived.
  waitForLines(count) {
    return new Promise((resolve) => {
      const check = () => {
        if (this.lines.length < count) return false;
        resolve(this.lines.slice(0, count));
        return true;
      };
      if (!check()) this.waiters.push(check);
    });
  }

  request(index) {
    return JSON.parse(this.lines[index]);
  }

  reply(message) {
    this.connections.at(-1).write(JSON.stringify(message) + '\n');
  }

  dropConnections() {
    for (const socket of this.connections) socket.destroy();
  }

  close() {
    this.dropConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}

export function textResult(text, structured) {
  const result = { content: [{ type: 'text', text }], isError: false };
  if (structured) result.structuredContent = structured;
  return result;
}

// Records every message a stdio transport sends, and every line its server
// writes, including those of the connect handshake.
export function recordTransport(transport) {
  const received = [];
  const sent = [];
  const start = transport.start.bind(transport);
  transport.start = async () => {
    await start();
    let buffer = '';
    transport._process.stdout.on('data', (chunk) => {
      buffer += chunk.toString('utf8');
      let end;
      while ((end = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        received.push(JSON.parse(line));
      }
    });
  };
  const send = transport.send.bind(transport);
  transport.send = (message, options) => {
    sent.push(message);
    return send(message, options);
  };
  return { received, sent };
}

// The exit of the bridge process a stdio transport started.
export function exitOf(transport) {
  const child = transport._process;
  if (!child) throw new Error('the transport has no child process');
  return new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
}
