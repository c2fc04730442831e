// The 1.x TypeScript SDK (initialize era) drives the built zelmor-mcp.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, test } from 'node:test';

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

const { Client } = clientPackage('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport, getDefaultEnvironment } = clientPackage('@modelcontextprotocol/sdk/client/stdio.js');

let runtime;
let program;
let client;
let transport;

beforeEach(() => {
  runtime = scratchRuntime();
  program = undefined;
  client = undefined;
});

afterEach(async () => {
  await client?.close();
  await program?.close();
  runtime.cleanup();
});

async function connect(name = 'claude-code') {
  transport = new StdioClientTransport({
    command: bridgePath,
    env: bridgeEnvironment(getDefaultEnvironment, runtime.root),
    stderr: 'pipe',
  });
  const record = recordTransport(transport);
  client = new Client({ name, version: '1.0.0' }, { capabilities: {} });
  await client.connect(transport);
  return record;
}

async function startProgram() {
  program = new FakeProgram(runtime.socketPath);
  await program.listen();
  return program;
}

test('initialize gives the server, its instructions and the catalogue in order', { timeout: 30000 }, async () => {
  await connect();
  assert.deepEqual(client.getServerVersion(), { name: 'zelmor', title: 'Zelmor', version: '1.13.49' });
  assert.equal(client.getInstructions(), goldenInstructions);
  assert.equal(client.getInstructions().length, 826);
  assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
  const { tools } = await client.listTools();
  assert.deepEqual(
    tools.map((t) => t.name),
    goldenTools.map((t) => t.name),
  );
  assert.equal(tools.length, 20);
  assert.deepEqual(tools, goldenTools);
  assert.deepEqual(await client.ping(), {});
});

test('without the program a call fails at once with the not-running text, and the bridge goes on', { timeout: 30000 }, async () => {
  await connect();
  const started = performance.now();
  const result = await client.callTool({ name: 'list_environments', arguments: {} });
  const elapsed = performance.now() - started;
  assert.equal(result.isError, true);
  assert.equal(
    result.content[0].text,
    'Zelmor is not running, or AI apps are not allowed to connect. Ask the user to open Zelmor and turn on ' +
      'Preferences > AI > "Let AI apps connect to Zelmor", then try again.',
  );
  assert.ok(elapsed < 2000, `took ${elapsed} ms`);
  assert.deepEqual(await client.ping(), {});
});

test('calls go out as one wire line each and answers are matched by id', { timeout: 30000 }, async () => {
  await startProgram();
  await connect();
  const first = client.callTool({ name: 'get_item', arguments: { name: 'Dune', includeImage: false } });
  const second = client.callTool({ name: 'list_environments', arguments: {} });
  const lines = await program.waitForLines(2);
  assert.equal(
    lines[0],
    '{"arguments":{"includeImage":false,"name":"Dune"},"client":"Claude Code","id":1,"name":"get_item",' +
      '"op":"callTool","wire":1}',
  );
  assert.deepEqual(program.request(1), {
    arguments: {},
    client: 'Claude Code',
    id: 2,
    name: 'list_environments',
    op: 'callTool',
    wire: 1,
  });

  program.reply({ wire: 1, id: 2, result: textResult('["Studio"]', { environments: ['Studio'] }) });
  const secondResult = await second;
  assert.deepEqual(secondResult.structuredContent, { environments: ['Studio'] });
  program.reply({ wire: 1, id: 1, result: textResult('dune') });
  assert.equal((await first).content[0].text, 'dune');

  // An error the program reports, and one it cannot express, become error results.
  const refused = client.callTool({ name: 'run_status', arguments: { runId: 'r1' } });
  const odd = client.callTool({ name: 'run_status', arguments: { runId: 'r2' } });
  await program.waitForLines(4);
  program.reply({ wire: 1, id: 4 });
  program.reply({ wire: 1, id: 3, error: 'Unsupported wire version 2.' });
  assert.deepEqual(await refused, { content: [{ type: 'text', text: 'Unsupported wire version 2.' }], isError: true });
  assert.equal((await odd).content[0].text, 'Zelmor could not run the tool.');
});

test('a dropped connection fails the open call and the next call connects again', { timeout: 30000 }, async () => {
  await startProgram();
  await connect();
  const open = client.callTool({ name: 'apply', arguments: { planId: 'p1' } });
  await program.waitForLines(1);
  program.dropConnections();
  const failed = await open;
  assert.equal(failed.isError, true);
  assert.match(failed.content[0].text, /^Zelmor closed the connection before answering\./);

  const later = client.callTool({ name: 'run_status', arguments: { runId: 'r' } });
  await program.waitForLines(2);
  assert.equal(program.connections.length, 2);
  assert.equal(program.request(1).id, 2);
  program.reply({ wire: 1, id: 2, result: textResult('done') });
  assert.equal((await later).content[0].text, 'done');
});

test('arguments are checked before anything is sent', { timeout: 30000 }, async () => {
  await startProgram();
  await connect();
  const result = await client.callTool({ name: 'get_environment', arguments: { env: 5, limit: 2.5 } });
  assert.deepEqual(result, {
    content: [
      {
        type: 'text',
        text:
          "Invalid arguments for get_environment: argument 'env' must be string, got number; " +
          "argument 'limit' must be integer, got number.",
      },
    ],
    isError: true,
  });
  await assert.rejects(client.callTool({ name: 'no_such_tool', arguments: {} }), /Unknown tool: no_such_tool/);
  assert.equal(program.lines.length, 0);
});

test('a cancelled call is never answered, even when the program answers it', { timeout: 30000 }, async () => {
  await startProgram();
  const { received, sent } = await connect();
  const abort = new AbortController();
  const cancelled = client.callTool({ name: 'find_art', arguments: { item: 'Dune' } }, undefined, {
    signal: abort.signal,
  });
  await program.waitForLines(1);
  const callId = sent.find((m) => m.method === 'tools/call').id;
  abort.abort('not needed');
  await assert.rejects(cancelled);
  assert.ok(sent.some((m) => m.method === 'notifications/cancelled' && m.params.requestId === callId));

  // The next call is written after the cancellation was read; answering the
  // cancelled one first means its answer was dropped once the next arrives.
  const next = client.callTool({ name: 'get_context', arguments: {} });
  await program.waitForLines(2);
  program.reply({ wire: 1, id: 1, result: textResult('too late') });
  program.reply({ wire: 1, id: 2, result: textResult('context') });
  assert.equal((await next).content[0].text, 'context');
  assert.equal(
    received.filter((m) => m.id === callId && ('result' in m || 'error' in m)).length,
    0,
    'the cancelled call got an answer',
  );
});

test('closing the client ends the bridge with status 0, without a signal', { timeout: 30000 }, async () => {
  await connect();
  const exit = exitOf(transport);
  await client.listTools();
  await client.close();
  client = undefined;
  assert.deepEqual(await exit, { code: 0, signal: null });
});
