// The smallest MCP stdio server the Node SDK makes: one tool that answers at
// once. bench_mcp drives it as the reference for the bridge's round trip.
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(path.join(process.env.ZM_MCP_CLIENTS, 'package.json'));
const { Server } = require('@modelcontextprotocol/sdk/server/index.js');
const { StdioServerTransport } = require('@modelcontextprotocol/sdk/server/stdio.js');
const { CallToolRequestSchema, ListToolsRequestSchema } = require('@modelcontextprotocol/sdk/types.js');

const server = new Server({ name: 'bench', version: '1.0.0' }, { capabilities: { tools: {} } });
server.setRequestHandler(ListToolsRequestSchema, async () => ({
  tools: [{ name: 'list_environments', inputSchema: { type: 'object', additionalProperties: false } }],
}));
server.setRequestHandler(CallToolRequestSchema, async () => ({
  content: [{ type: 'text', text: '["Studio"]' }],
  isError: false,
}));
await server.connect(new StdioServerTransport());
