import { run } from "./harness.mjs";
import "./generator.test.mjs";
import "./notice.test.mjs";
import "./about.test.mjs";
import "./feedback.test.mjs";
import "./links.test.mjs";
import "./look.test.mjs";
import "./access.test.mjs";
import "./controls.test.mjs";
import "./preview.test.mjs";
import "./memory.test.mjs";

await run();
