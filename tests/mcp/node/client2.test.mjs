// The 2.x client (per-request era, protocol 2026-07-28) drives the built
// zelmor-mcp, pinned to the version and with automatic negotiation.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';

import {
  FakeProgram,
  bridgeEnvironment,
  bridgePath,
  clientPackage,
  exitOf,
  goldenInstructions,
  goldenTools,
  recordTransport,
  scratchRuntime,
  textResult,
} from './support.mjs';

const { Client } = clientPackage('@modelcontextprotocol/client');
const { StdioClientTransport, getDefaultEnvironment } = clientPackage('@modelcontextprotocol/client/stdio');

// The client probes a plain StdioClientTransport on a short-lived second
// bridge process, and a subclass on the connection itself; the pinned runs
// take the second path so that the discover answer can be read as written.
class InPlaceTransport extends StdioClientTransport {}

const kVersion = 'io.modelcontextprotocol/protocolVersion';
const kServerInfo = 'io.modelcontextprotocol/serverInfo';
const serverInfo = { name: 'zelmor', title: 'Zelmor', version: '1.13.49' };

for (const [label, mode] of [
  ['pin', { pin: '2026-07-28' }],
  ['auto', 'auto'],
]) {
  describe(`client 2.x in ${label} mode`, () => {
    let runtime;
    let program;
    let client;
    let transport;
    let record;

    beforeEach(async () => {
      runtime = scratchRuntime();
      program = new FakeProgram(runtime.socketPath);
      await program.listen();
      const Transport = label === 'pin' ? InPlaceTransport : StdioClientTransport;
      transport = new Transport({
        command: bridgePath,
        env: bridgeEnvironment(getDefaultEnvironment, runtime.root),
        stderr: 'pipe',
      });
      record = recordTransport(transport);
      client = new Client({ name: 'codex-mcp-client', version: '2.0.0' }, { versionNegotiation: { mode } });
      await client.connect(transport);
    });

    afterEach(async () => {
      await client?.close();
      await program.close();
      runtime.cleanup();
    });

    const responseTo = (method) => {
      const request = record.sent.find((m) => m.method === method);
      assert.ok(request, `no ${method} was sent`);
      return record.received.find((m) => m.id === request.id);
    };

    test('connects without initialize, in the per-request era', { timeout: 30000 }, async () => {
      assert.equal(client.getNegotiatedProtocolVersion(), '2026-07-28');
      assert.ok(!record.sent.some((m) => m.method === 'initialize'));
      assert.deepEqual(client.getServerVersion(), serverInfo);
      assert.equal(client.getInstructions(), goldenInstructions);
      assert.equal(client.getInstructions().length, 826);
      const discover = client.getDiscoverResult();
      assert.deepEqual(discover.supportedVersions, ['2026-07-28']);
      assert.equal(client.getNegotiatedProtocolVersion(), '2026-07-28');
      assert.deepEqual(discover.capabilities, { tools: { listChanged: false } });
      if (label === 'pin') {
        // The discover answer on this very connection, as the bridge wrote it.
        assert.equal(record.sent[0].method, 'server/discover');
        const raw = responseTo('server/discover').result;
        assert.equal(raw.ttlMs, 3600000);
        assert.equal(raw.cacheScope, 'public');
        assert.equal(raw.resultType, 'complete');
        assert.deepEqual(raw._meta[kServerInfo], serverInfo);
      }
    });

    test('lists the catalogue with its cache hints', { timeout: 30000 }, async () => {
      const { tools } = await client.listTools();
      assert.deepEqual(
        tools.map((t) => t.name),
        goldenTools.map((t) => t.name),
      );
      const request = record.sent.find((m) => m.method === 'tools/list');
      assert.equal(request.params._meta[kVersion], '2026-07-28');
      const raw = responseTo('tools/list').result;
      assert.deepEqual(raw.tools, goldenTools);
      assert.equal(raw.ttlMs, 3600000);
      assert.equal(raw.cacheScope, 'public');
      assert.equal(raw.resultType, 'complete');
      assert.deepEqual(raw._meta, { [kServerInfo]: serverInfo });
    });

    test('forwards calls and keeps structured content', { timeout: 30000 }, async () => {
      const call = client.callTool({ name: 'search_items', arguments: { query: 'dune', limit: 5 } });
      const [line] = await program.waitForLines(1);
      assert.equal(
        line,
        '{"arguments":{"limit":5,"query":"dune"},"client":"Codex","id":1,"name":"search_items","op":"callTool","wire":1}',
      );
      program.reply({ wire: 1, id: 1, result: textResult('{"rows":[]}', { rows: [] }) });
      const result = await call;
      assert.deepEqual(result.structuredContent, { rows: [] });
      assert.equal(result.isError, false);
      const raw = responseTo('tools/call').result;
      assert.equal(raw.resultType, 'complete');
      assert.deepEqual(raw._meta, { [kServerInfo]: serverInfo });
    });

    test('reports the program as not running when it is gone', { timeout: 30000 }, async () => {
      await program.close();
      const started = performance.now();
      const result = await client.callTool({ name: 'get_context', arguments: {} });
      assert.ok(performance.now() - started < 2000);
      assert.equal(result.isError, true);
      assert.match(result.content[0].text, /^Zelmor is not running, or AI apps are not allowed to connect\./);
    });

    test('closing ends the bridge with status 0', { timeout: 30000 }, async () => {
      const exit = exitOf(transport);
      await client.close();
      client = undefined;
      assert.deepEqual(await exit, { code: 0, signal: null });
    });
  });
}
