// Drives `zeltrav --mcp` with the official MCP SDK's client, as SDK-based agents do.
// Usage: node mcp_sdk_client.mjs <sdk package folder> <zeltrav> <folder>
// Prints "FAIL: ..." for each broken expectation and exits with 1 when there was any.
import path from "node:path";
import { pathToFileURL } from "node:url";

const [sdk, program, folder] = process.argv.slice(2);
const load = (file) => import(pathToFileURL(path.join(sdk, "dist/esm", file)).href);
const { Client } = await load("client/index.js");
const { StdioClientTransport } = await load("client/stdio.js");

let failures = 0;
function expect(condition, what) {
  if (!condition) {
    failures += 1;
    console.log("FAIL: " + what);
  }
}

const transport = new StdioClientTransport({
  command: program,
  args: ["--mcp"],
  cwd: folder,
  env: { ...process.env, HOME: folder, ZELTRAV_DATA_DIR: path.join(folder, "data") },
  stderr: "ignore",
});
// The client hands the version it agreed on to a transport that asks for it.
let negotiated;
transport.setProtocolVersion = (version) => { negotiated = version; };
const client = new Client({ name: "zeltrav-test", version: "1.0.0" });
try {
  await client.connect(transport);
  expect(client.getServerVersion()?.name === "zeltrav", "server name " + JSON.stringify(client.getServerVersion()));
  expect(["2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"].includes(negotiated),
         "negotiated version " + negotiated);

  const { tools } = await client.listTools();
  expect(JSON.stringify(tools.map((tool) => tool.name)) ===
             JSON.stringify(["screenshot", "mouse_move", "mouse_click", "mouse_button", "mouse_drag", "key",
                             "type_text", "quit"]),
         "tool names " + JSON.stringify(tools.map((tool) => tool.name)));

  const shot = await client.callTool({ name: "screenshot", arguments: {} });
  expect(shot.content.length === 1 && shot.content[0].type === "image" && shot.content[0].mimeType === "image/png",
         "screenshot content");
  const png = Buffer.from(shot.content[0].data, "base64");
  expect(png.subarray(1, 4).toString() === "PNG" && png.readUInt32BE(16) === 960 && png.readUInt32BE(20) === 640,
         "screenshot is a 960 x 640 PNG");

  // The SDK checks structured content against the tool's output schema.
  const moved = await client.callTool({ name: "mouse_move", arguments: { x: 10, y: 20, capture: false } });
  expect(!moved.isError && moved.content[0].text === "ok", "mouse_move answer " + JSON.stringify(moved));
  expect(moved.resultType === "complete", "resultType " + JSON.stringify(moved.resultType));
  expect(typeof moved.structuredContent?.rendered_frame === "number", "structured content");

  const quit = await client.callTool({ name: "quit", arguments: {} });
  expect(quit.content[0].text === "ok", "quit answer");
} catch (error) {
  expect(false, "SDK client error: " + (error?.stack ?? error));
} finally {
  await client.close().catch(() => {});
}
process.exit(failures ? 1 : 0);
