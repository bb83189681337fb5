import { run } from "./harness.mjs";
import "./generator.test.mjs";

await run();
