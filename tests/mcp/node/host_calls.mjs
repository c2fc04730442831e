// Run by tst_mcp_host_sdk: the 1.x SDK client drives the built zelmor-mcp,
// which reaches the program's real MCP host in the calling test. Each call
// of the list below is made in order and its result printed as one JSON
// line, so the C++ test can compare it with the files it wrote.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(path.join(process.env.ZM_MCP_CLIENTS, 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport, getDefaultEnvironment } = require('@modelcontextprotocol/sdk/client/stdio.js');

// Calls too long for the environment (a megabyte argument) come in a file.
const calls = JSON.parse(process.env.ZM_HOST_CALLS_FILE
  ? fs.readFileSync(process.env.ZM_HOST_CALLS_FILE, 'utf8') : process.env.ZM_HOST_CALLS);
const transport = new StdioClientTransport({
  command: process.env.ZM_BRIDGE,
  env: { ...getDefaultEnvironment(), ZELMOR_TEST_RUNTIME_ROOT: process.env.ZM_RUNTIME_ROOT },
  stderr: 'ignore',
});
const client = new Client({ name: 'claude-code', version: '1.0.0' }, { capabilities: {} });
await client.connect(transport);
// A call the server answers with a JSON-RPC error prints that error, and
// the next call goes on the same connection.
for (const [name, args] of calls) {
  let result;
  try {
    result = await client.callTool({ name, arguments: args });
  } catch (error) {
    result = { thrown: { code: error.code ?? null, message: String(error.message) } };
  }
  process.stdout.write(JSON.stringify(result) + '\n');
}
await client.close();
